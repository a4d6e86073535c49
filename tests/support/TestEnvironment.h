#pragma once

#include <QString>
#include <QTemporaryDir>

#include "Platform/BeforeApplication.h"

namespace corvane::test {

// Gives the whole test process its own HOME, XDG folders, runtime folder and
// temp folder, so no test ever reads or writes the real home. Must be created
// before the Q*Application, since Qt caches some of these paths.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString home() const;
    // Where UserDefaults::standard() reads the administrator's managed values (absent at first).
    QString managedDefaultsPath() const;

private:
    QTemporaryDir m_dir;
};

} // namespace corvane::test

// Like QTEST_MAIN, but isolates the environment first.
#define CORVANE_TEST_MAIN(TestObject)                                                                        \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        corvane::test::TestEnvironment corvaneTestEnvironment;                                               \
        corvane::BeforeApplication::run();                                                                   \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
