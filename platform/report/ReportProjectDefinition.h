#pragma once

#include "platform/report/ReportFieldDef.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

namespace brenvik {

// A report project as stored: what the loader produces and the renderer paints.
// Lengths are millimetres; positions of items are relative to the top-left corner of their band.

enum class ReportBandKind { PageHeader, Detail, Summary, PageFooter };
enum class ReportItemKind { Text, Field, Parameter, Line, Box, Image };
enum class ReportHAlign { Left, Center, Right };
enum class ReportVAlign { Top, Middle, Bottom };
// How text that is larger than its item is made to fit; it is never cut off. Grow wraps it at
// words (a word longer than the line at any character) and makes the item, and its band, taller.
// Shrink keeps one line and makes the font smaller, down to the item's minFontSize; text that still
// does not fit fails the print job. Auto is Shrink for a field that holds a number, a date, a time
// or a boolean and Grow for everything else. A stored wordWrap true is Grow, false Shrink.
enum class ReportTextFit { Auto, Grow, Shrink };

struct ReportFont {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10.0; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct ReportItem {
    ReportItemKind kind = ReportItemKind::Text;
    QRectF rect;       // every kind but Line
    QLineF line;       // Line
    QString text;      // Text; Parameter: the text around its value, "{value}" standing for it
    QString dataView;  // Field
    QString field;     // Field
    QString parameter; // Parameter
    QString format;    // Field: overrides the data view field's display format
    ReportFont font;   // Text, Field, Parameter
    ReportHAlign hAlign = ReportHAlign::Left;
    ReportVAlign vAlign = ReportVAlign::Top;
    ReportTextFit fit = ReportTextFit::Auto;
    double minFontSize = 6.0; // points; the floor of Shrink
    QColor color = Qt::black; // text colour, or the pen of a Line or Box
    QColor fill;              // Box; invalid for no fill
    double penWidth = 0.2;    // Line, Box
    QImage image;             // Image, decoded at load
    bool keepAspect = true;   // Image
    QString where;            // its place in the report, for messages: "bands[2].items[5]"
};

struct ReportBand {
    ReportBandKind kind = ReportBandKind::Detail;
    double height = 0.0;
    QString dataView; // Detail: repeated once per record of this view; empty prints the band once
    std::vector<ReportItem> items;
};

struct ReportDefinition {
    QString name;
    QString description;
    QString mainDataView; // the view the document stands on: no records in it, nothing is printed
    QSizeF pageSize{210.0, 297.0};
    QMarginsF margins{10.0, 10.0, 10.0, 10.0};
    std::vector<ReportBand> bands; // stored order; see ReportRenderer for the printing order
};

struct ReportDataViewDef {
    QString name;
    QString connection;
    std::vector<ReportFieldDef> fields;
};

struct ReportProjectDefinition {
    QString name;
    std::vector<ReportDataViewDef> dataViews;
    std::vector<ReportDefinition> reports;
};

} // namespace brenvik
