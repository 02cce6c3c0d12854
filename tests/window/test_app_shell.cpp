// The application shell: the title rule, the error box for an exception
// that escapes an event handler or the start-up, and the exit code.
#include <QtTest>

#include "app_title.h"
#include "application.h"
#include "command_line.h"
#include "scripted_dialogs.h"

#include <stdexcept>

using namespace zuvezuz;

namespace {

// An absolute path of this system from a POSIX one: "/a" is C:/a on Windows.
QString absolute(const char* posix)
{
#ifdef _WIN32
    // Without a drive letter, "/a" depends on the current drive on Windows, so the expected
    // folders would vary with where the test runs.
    return QStringLiteral("C:") + QString::fromLatin1(posix);
#else
    return QString::fromLatin1(posix);
#endif
}

// Not owned: points at the object on main's stack. main sets it before the tests start, because
// init() dereferences it without a check.
ScriptedDialogs* boxes = nullptr;

// An object whose handling of any posted or sent user event throws.
class Thrower final : public QObject {
public:
    int handled = 0;
    // Counts before throwing, so handled includes deliveries that ended in an exception. Other
    // types must go on to QObject::event, which runs queued calls; a zero-delay timer aimed at
    // this object may arrive that way.
    bool event(QEvent* e) final
    {
        if (e->type() == QEvent::User) {
            ++handled;
            throw std::runtime_error("Disk full");
        }
        return QObject::event(e);
    }
};

} // namespace

class TestAppShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and data row. The tests compare the whole list
    // of errors, so boxes left from an earlier test would make a later one fail.
    void init() { boxes->shown.clear(); }

    void errorBoxText_data();
    void errorBoxText();
    void titleFromProgramPath_data();
    void titleFromProgramPath();

    void commandLine_data();
    void commandLine();
    void commandLineDefaults();
    void helpNamesAManualPageThatExists();

    void exceptionInAHandlerIsShownAndTheLoopGoesOn();
    void exceptionAtStartUpIsShownAndEndsWithZero();
    void closingTheWindowEndsWithZero();
};

// The rows pin one rule: a stop is added when the last character has a higher code than the stop
// itself, 0x2E. For "Error 5" the last character is 0x35, so it becomes "Error 5."; "!" is 0x21,
// so that message is left alone. An empty message has no last character and stays empty.
void TestAppShell::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("letter gets a stop") << "Disk full"
                                        << "Disk full.";
    QTest::newRow("digit gets a stop") << "Error 5"
                                       << "Error 5.";
    QTest::newRow("stop stays single") << "Done."
                                       << "Done.";
    QTest::newRow("exclamation sorts below") << "SEND UDP ERROR!!"
                                             << "SEND UDP ERROR!!";
    QTest::newRow("hyphen sorts below") << "a -"
                                        << "a -";
    QTest::newRow("space sorts below") << "trailing "
                                       << "trailing ";
    // The slash is 0x2F, one above the stop, and the hyphen is 0x2D, one below. Together the two
    // rows fix the exact boundary.
    QTest::newRow("slash sorts above") << "a/"
                                       << "a/.";
    QTest::newRow("question mark sorts above") << "Why?"
                                               << "Why?.";
    QTest::newRow("closing quote sorts below") << "'x' is not a valid integer value'"
                                               << "'x' is not a valid integer value'";
    QTest::newRow("non-ASCII letter sorts above") << "Fehler ä"
                                                  << "Fehler ä.";
}

void TestAppShell::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The namespace is needed: inside the class, the bare name finds the test slot of the same
    // name, which takes no argument.
    QCOMPARE(zuvezuz::errorBoxText(message), shown);
}

// The expected title is the last path component without its last extension, first letter in upper
// case and the rest in lower case. "/x/My.Tool.exe" gives "My.Tool.exe", then "My.Tool", then
// "My.tool".
void TestAppShell::titleFromProgramPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/opt/bin/zuvezuz"
                           << "zuvezuz";
    QTest::newRow("upper case") << "/opt/bin/ZUVEZUZ"
                                << "Zuvezuz";
    QTest::newRow("extension dropped") << "C:/Tools/ZuveZuz.EXE"
                                       << "Zuvezuz";
    QTest::newRow("only the last extension") << "/x/My.Tool.exe"
                                             << "My.tool";
    QTest::newRow("relative") << "build/app/Zuvezuz"
                              << "Zuvezuz";
    QTest::newRow("non-ASCII") << "/x/ÄRGER.bin"
                               << "Ärger";
}

void TestAppShell::titleFromProgramPath()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(zuvezuz::titleFromProgramPath(path), title);
}

void TestAppShell::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environmentLogDir");
    // Held as int, a type Qt's meta-type system already knows, so the enum needs no registration
    // to be fetched.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("logDirectory");
    // Empty means that no refusal is expected; otherwise it is the text the refusal must begin
    // with.
    QTest::addColumn<QString>("refusalStart");
    using A = StartRequest::Action;
    const QString here = QDir::currentPath();
    QTest::newRow("nothing") << QStringList {} << "" << int(A::Run) << ""
                             << "";
    QTest::newRow("help") << QStringList { "--help" } << "" << int(A::Help) << ""
                          << "";
    // "offscreen" has to be consumed as the value of -platform. Taken on its own it would be a
    // stray argument, refused like "file.txt" below.
    QTest::newRow("help after a Qt option")
        << QStringList { "-platform", "offscreen", "-h" } << "" << int(A::Help) << ""
        << "";
    QTest::newRow("version") << QStringList { "--version" } << "" << int(A::Version) << ""
                             << "";
    QTest::newRow("unknown long") << QStringList { "--frobnicate" } << "" << int(A::Refuse) << ""
                                  << "unknown option '--frobnicate'";
    QTest::newRow("unknown short") << QStringList { "-x" } << "" << int(A::Refuse) << ""
                                   << "unknown option '-x'";
    QTest::newRow("unknown before help wins")
        << QStringList { "--bogus", "--help" } << "" << int(A::Refuse) << ""
        << "unknown option";
    QTest::newRow("stray argument") << QStringList { "file.txt" } << "" << int(A::Refuse) << ""
                                    << "unexpected argument";
    // Covers a value in the next argument, a value after an equals sign, and a flag without a
    // value written with two dashes. Had --reverse swallowed its neighbour, "800x600+0+0" would be
    // left over as a stray argument.
    QTest::newRow("Qt options with values") << QStringList { "-platform", "offscreen",
        "-style=fusion", "--reverse", "-qwindowgeometry", "800x600+0+0" }
                                            << "" << int(A::Run) << ""
                                            << "";
    QTest::newRow("Qt option missing its value")
        << QStringList { "-style" } << "" << int(A::Refuse) << ""
        << "option '-style' needs a value";
    // The trailing slash is dropped from the result.
    QTest::newRow("log dir") << QStringList { "--log-dir", absolute("/var/log/zz/") } << "" << int(A::Run)
                             << absolute("/var/log/zz")
                             << "";
    QTest::newRow("log dir with equals")
        << QStringList { "--log-dir=" + absolute("/tmp/a") } << "" << int(A::Run) << absolute("/tmp/a")
        << "";
    // Resolved against the current directory, which is read once when the table is built.
    QTest::newRow("relative log dir made absolute")
        << QStringList { "--log-dir", "logs" } << "" << int(A::Run) << here + "/logs"
        << "";
    QTest::newRow("log dir from the environment")
        << QStringList {} << absolute("/srv/logs") << int(A::Run) << absolute("/srv/logs")
        << "";
    QTest::newRow("option wins over the environment")
        << QStringList { "--log-dir", absolute("/a") } << absolute("/b") << int(A::Run) << absolute("/a")
        << "";
    QTest::newRow("log dir without a value")
        << QStringList { "--log-dir" } << "" << int(A::Refuse) << ""
        << "option '--log-dir' needs a folder";
    QTest::newRow("log dir empty") << QStringList { "--log-dir=" } << "" << int(A::Refuse) << ""
                                   << "option '--log-dir' needs a folder";
    QTest::newRow("trends") << QStringList { "--trends" } << "" << int(A::Run) << ""
                            << "";
    QTest::newRow("trends with a log dir and a Qt option")
        << QStringList { "-platform", "offscreen", "--trends", "--log-dir", absolute("/a") } << ""
        << int(A::Run) << absolute("/a")
        << "";
}

void TestAppShell::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environmentLogDir);
    QFETCH(int, action);
    QFETCH(QString, logDirectory);
    QFETCH(QString, refusalStart);
    // Stands in for the real environment, so a variable set on the test machine cannot change a
    // result. The name is wrapped in QByteArray because comparing two char pointers would compare
    // addresses, not text.
    const StartRequest request = readCommandLine(arguments, [&](const char* name) {
        return QByteArray(name) == "ZUVEZUZ_LOG_DIR" ? environmentLogDir : QString();
    });
    QCOMPARE(int(request.action), action);
    QCOMPARE(request.logDirectory, logDirectory);
    // The expectation is derived from the arguments instead of a column, so each row without
    // --trends also checks that the flag stays off.
    QCOMPARE(request.openTrends, arguments.contains(QLatin1String("--trends")));
    // Every string starts with the empty string, so the prefix check would pass for any refusal;
    // the empty case needs a comparison of its own.
    if (refusalStart.isEmpty())
        QCOMPARE(request.refusal, QString());
    else
        QVERIFY2(request.refusal.startsWith(refusalStart), qPrintable(request.refusal));
    // Whatever the outcome, the refusal must fit on one line.
    QVERIFY(!request.refusal.contains(QLatin1Char('\n')));
}

void TestAppShell::commandLineDefaults()
{
    const auto noEnvironment = [](const char*) { return QString(); };
    QVERIFY(!readCommandLine({}, noEnvironment).defaults);
    const StartRequest both = readCommandLine({ "--log-dir", absolute("/a"), "--defaults" }, noEnvironment);
    QCOMPARE(int(both.action), int(StartRequest::Action::Run));
    QVERIFY(both.defaults);
    QCOMPARE(both.logDirectory, absolute("/a"));
    // --defaults takes no value. With one attached, the whole argument counts as an unknown option
    // and is quoted in full.
    const StartRequest withValue = readCommandLine({ "--defaults=yes" }, noEnvironment);
    QCOMPARE(int(withValue.action), int(StartRequest::Action::Refuse));
    QVERIFY(withValue.refusal.startsWith("unknown option '--defaults=yes'"));
    QVERIFY(helpText("zuvezuz").contains("--defaults"));
}

void TestAppShell::helpNamesAManualPageThatExists()
{
    // Run from a build tree: the page built beside the program.
    QTemporaryDir tree;
    QVERIFY(QDir(tree.path()).mkpath(QStringLiteral("desktop/man")));
    const QString program = tree.filePath(QStringLiteral("zuvezuz"));
    // The folder exists but the page does not yet, so the result must be empty. The program file
    // is never created either: its path alone is enough for the lookup.
    QCOMPARE(builtManualPage("zuvezuz", program), QString());
    QFile page(tree.filePath(QStringLiteral("desktop/man/zuvezuz.1.gz")));
    // Opening for writing creates the file. It stays empty, which suffices because the lookup does
    // not depend on its contents.
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    const QString built = builtManualPage("zuvezuz", program);
    QCOMPARE(built, QFileInfo(page).absoluteFilePath());
    QVERIFY(helpText("zuvezuz", built).endsWith("See man -l " + built + " for more.\n"));
    // Found through PATH: the installed page.
    QCOMPARE(builtManualPage("zuvezuz", "zuvezuz"), QString());
#ifdef _WIN32
    // Windows has no man: the page is installed as text beside the program.
    QVERIFY(helpText("zuvezuz").endsWith("See zuvezuz.txt in the program's folder for more.\n"));
#else
    // Without a built page as second argument, the help text points to the installed one.
    QVERIFY(helpText("zuvezuz").endsWith("See man zuvezuz for more.\n"));
#endif
}

void TestAppShell::exceptionInAHandlerIsShownAndTheLoopGoesOn()
{
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // The second event shows that the loop survived the first exception, and that each exception
    // gets its own box even when the text is the same.
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    bool loopWentOn = false;
    // Queued after both events, so they have been handled by the time the flag is set; the count
    // of 2 below relies on that order.
    QTimer::singleShot(0, &thrower, [&] { loopWentOn = true; });
    QTRY_VERIFY(loopWentOn);
    QCOMPARE(thrower.handled, 2);
    QCOMPARE(boxes->errors(), QStringList({ "Disk full.", "Disk full." }));
}

void TestAppShell::exceptionAtStartUpIsShownAndEndsWithZero()
{
    auto* app = static_cast<Application*>(QCoreApplication::instance());
    // The window factory throws before any window exists; run() must turn that into a box and
    // return 0. The lambda spells out its return type because a body that only throws would deduce
    // void.
    const int code = app->run(
        []() -> std::unique_ptr<QWidget> { throw std::runtime_error("Cannot create socket"); });
    QCOMPARE(code, 0);
    QCOMPARE(boxes->errors(), QStringList({ "Cannot create socket." }));
}

void TestAppShell::closingTheWindowEndsWithZero()
{
    auto* app = static_cast<Application*>(QCoreApplication::instance());
    // Becomes null by itself when the widget is destroyed, so the check after run() does not touch
    // a dead window.
    QPointer<QWidget> shown;
    Thrower thrower;
    const int code = app->run([&] {
        // Nothing here calls show(): the visibility check in the timer below relies on run() doing
        // it. Returning the unique_ptr hands the window over to run().
        auto window = std::make_unique<QWidget>();
        shown = window.get();
        // While the loop runs: one handler throws, then the window closes.
        QTimer::singleShot(
            0, &thrower, [&] { QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User)); });
        // The 20 ms delay puts the close after the exception, so a window still visible here shows
        // that the throw did not end the loop. The raw pointer is captured because the unique_ptr
        // is moved out on return; with the window as context, the timer is dropped if the window
        // dies first.
        QTimer::singleShot(20, window.get(), [w = window.get()] {
            QVERIFY(w->isVisible());
            w->close();
        });
        return window;
    });
    QCOMPARE(code, 0);
    QVERIFY(shown.isNull()); // the window is gone once run() returns
    QCOMPARE(boxes->errors(), QStringList({ "Disk full." }));
}

int main(int argc, char** argv)
{
    // Declared before the application, so it is destroyed after it and stays valid for the
    // application's whole life.
    ScriptedDialogs dialogs;
    boxes = &dialogs;
    // The tests cast QCoreApplication::instance() to Application without a check, so the
    // application object created here must be of that type.
    Application app(argc, argv, dialogs);
    TestAppShell test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_shell.moc"
