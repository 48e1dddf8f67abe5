// Sockets, timers and threads with event loops want an application object.
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class QtAppEnvironment : public testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance())
            m_app = new QCoreApplication(m_argc, m_argv);
    }
    void TearDown() override { delete m_app; }

private:
    int m_argc = 1;
    char m_name[16] = "brenvik-tests";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication* m_app = nullptr;
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new QtAppEnvironment);

} // namespace
