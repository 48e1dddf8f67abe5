// brenvik-icon FILE: writes the program's icon as a PNG picture, for the desktop launcher that
// the installation makes.
#include "agent/ui/Icons.h"

#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: brenvik-icon FILE\n");
        return 2;
    }
    if (!brenvik::ui::AppPicture(256).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
