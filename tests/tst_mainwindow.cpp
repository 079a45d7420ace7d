// SPDX-License-Identifier: MIT
#include "drawsourceguard.h"
#include "estimates/memoryneed.h"
#include "gomemory.h"
#include "mainwindow.h"
#include "randomtexts.h"
#include "referencemodel.h"
#include "scripteddraws.h"
#include "scriptedroom.h"
#include "seedrandom.h"
#include "table/sequencetable.h"
#include "tabledescription.h"
#include "testtexts.h"
#include "threads/buildprogress.h"
#include "threads/parallel.h"
#include "workedruns.h"

#include <QtTest>
#include <QtWidgets>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <new>
#include <optional>

// Drives a real main window through its own widgets: a test sets the text, N and the target
// length, clicks the button, then checks the line under the panes, the output and the window's
// table. Expected results come from a plain reference model, worked runs or fixed lines, with
// draws scripted or seeded so that both sides take the same ones. Readings of free memory are
// replaced too, so that a run can be refused, or fail at a chosen point. The window is new for
// each test, but the draw source and the room function live outside it, so tests replace them for
// a scope or put them back by hand.
Q_DECLARE_METATYPE(MemoryFigures)

namespace {

// Takes the values from the process-wide rand sequence, so it moves that sequence on by count
// draws and depends on whatever drew before.
QVector<int> nextRands(int count)
{
    QVector<int> values;
    for (int i = 0; i < count; ++i)
        values << std::rand();
    return values;
}

// Restarts the process-wide rand sequence. The state it had is lost, so any draws still wanted
// from it must be taken first, as seedsFromTime does.
QVector<int> randsAfterSeed(unsigned int seed, int count)
{
    std::srand(seed);
    return nextRands(count);
}

// Draws spread over rand()'s range, the same for every run.
QVector<int> spreadDraws(int count)
{
    QVector<int> draws;
    for (int i = 0; i < count; ++i)
        draws << int((qint64(i) * 7919) % 32768);
    return draws;
}

// A Go at N 20 on it polls many times, at every phase, on the workers
// too: 902,899 records.
const QString &longGoText()
{
    static const QString text = wordSalad(1 << 20);
    return text;
}

// Long enough for the workers to count, sort and lay out: 245,406 records.
const QString &mediumGoText()
{
    static const QString text = wordSalad(1 << 18);
    return text;
}
constexpr int LongGoN = 20;

const char stoppedLine[] = "Stopped: no table of 20 was built on this text";

// A key pressed and released on receiver, as the window system delivers
// typing.
void postKey(QObject *receiver, Qt::Key key, const QString &text = QString())
{
    QCoreApplication::postEvent(receiver,
                                new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(receiver,
                                new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// A double-click in the middle of widget, posted to its window as Qt
// delivers one from the window system: two presses and releases, the
// second press followed by a double-click.
void postDoubleClick(QWidget *widget)
{
    QWindow *const window = widget->window()->windowHandle();
    const QPointF inWindow = widget->mapTo(widget->window(), widget->rect().center());
    const QPointF global = widget->mapToGlobal(widget->rect().center());
    const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonPress, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease};
    for (const QEvent::Type type : types) {
        const Qt::MouseButtons held =
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QCoreApplication::postEvent(window,
                                    new QMouseEvent(type, inWindow, inWindow, global,
                                                    Qt::LeftButton, held, Qt::NoModifier));
    }
}

// Calls onPaint whenever watched is painted, while it lives.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *watched, std::function<void()> onPaint)
        : m_watched(watched)
        , m_onPaint(std::move(onPaint))
    {
        watched->installEventFilter(this);
    }
    ~PaintWatch() override { m_watched->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_onPaint();
        return false;
    }

private:
    QWidget *m_watched;
    std::function<void()> m_onPaint;
};

bool isProgressLine(const QString &line)
{
    static const QRegularExpression progress(
            QStringLiteral("^[A-Z][a-z ]+ [0-9,]+ [a-z]+ \u2026 [0-9]+ %$"));
    return progress.match(line).hasMatch();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void metaObject();
    void oneClickOneRun();
    void waitCursorDuringRun();
    void goRun_data();
    void goRun();
    void goMatchesWorkedRuns_data();
    void goMatchesWorkedRuns();
    void emptyPaneLeavesWindowUsable();
    void secondRunContinuesDraws();
    void goRunWrapMode();
    void outputLaidOutOnReturn_data();
    void outputLaidOutOnReturn();
    void panesPaintedOnReturn();
    void pastedUnbreakableInput();
    void seedsFromTime();
    void goChecksMemory_data();
    void goChecksMemory();
    void copyIsCheckedInItsBlock();
    void goSurvivesRunningOut_data();
    void goSurvivesRunningOut();
    void progressInTheLine_data();
    void progressInTheLine();
    void secondGoReleasesTheFirstTable_data();
    void secondGoReleasesTheFirstTable();
    void inputDuringGoDropped_data();
    void inputDuringGoDropped();
    void escapeStopsGo_data();
    void escapeStopsGo();
    void closeStopsGo_data();
    void closeStopsGo();
    void resizePaintedDuringGo();

private:
    void press() { QTest::mouseClick(child<QPushButton>("m_goButton"), Qt::LeftButton); }
    // A Go at LongGoN on text to come, with output before it.
    void prepareGo(const QString &text);
    // What a stopped Go on text leaves.
    void verifyStopped(const QString &text);
    template<typename T>
    T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }

    MainWindow *m_window = nullptr;
};

void TestMainWindow::init()
{
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// Runs even when a check in the test failed, so no window or table is carried over into the next
// row.
void TestMainWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestMainWindow::metaObject()
{
    const QMetaObject &meta = MainWindow::staticMetaObject;
    QCOMPARE(meta.className(), "MainWindow");
    QCOMPARE(meta.superClass(), &QMainWindow::staticMetaObject);
    // The counts include what the base classes declare, and the offsets are where the class's own
    // entries start, so the difference is what MainWindow itself adds: one slot, and below no
    // properties, enumerators or class infos.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 1);
    const QMetaMethod slot = meta.method(meta.methodOffset());
    QCOMPARE(slot.methodSignature(), QByteArray("onGoClicked()"));
    QCOMPARE(slot.methodType(), QMetaMethod::Slot);
    QCOMPARE(slot.access(), QMetaMethod::Protected);
    QCOMPARE(slot.parameterCount(), 0);
    QCOMPARE(slot.returnType(), int(QMetaType::Void));
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());
    QCOMPARE(meta.constructorCount(), 0);
}

void TestMainWindow::oneClickOneRun()
{
    QSignalSpy outputs(child<QPlainTextEdit>("m_outTextEdit"), &QPlainTextEdit::textChanged);
    press();
    // The spy counts changes of the output pane. A button connected twice to the slot would run Go
    // twice on one click, and a run that cleared the pane before filling it would show as an extra
    // change.
    QCOMPARE(outputs.count(), 1);
    press();
    QCOMPARE(outputs.count(), 2);
}

void TestMainWindow::waitCursorDuringRun()
{
    QVERIFY(!QGuiApplication::overrideCursor());
    bool waitCursorShown = false;
    // The handler runs inside the click, at the moment the output is set, which is the one point
    // where the test can look at the cursor during a run. Once press() returns, the override must
    // be gone again.
    connect(child<QPlainTextEdit>("m_outTextEdit"), &QPlainTextEdit::textChanged, this, [&] {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        waitCursorShown = cursor && cursor->shape() == Qt::WaitCursor;
    });
    press();
    QVERIFY(waitCursorShown);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestMainWindow::goRun_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("line");

    // The followers of a are b, c and d, and b, r, c and d have one each: 7 options over 5
    // sequences give 1.40. The last a has no follower and adds nothing.
    QTest::newRow("abracadabra")
            << "abracadabra" << 1 << 10
            << "11 characters with 5 unique sequences of 1, averaging 1.40 options per sequence";
    // Each break is one unit: 8 units at N 2 leave 6 positions with a follower, all different. The
    // closing "ef" is not counted.
    QTest::newRow("line breaks count once")
            << "ab\ncd\nef" << 2 << 50
            << "8 characters with 6 unique sequences of 2, averaging 1.00 options per sequence";
    // The 19 positions hold 16 different sequences, since "the", "he " and "at " come twice. "he "
    // goes on to c or m and "at " to s or o, so 18 options over 16 give 1.125, shown as 1.13.
    QTest::newRow("long target")
            << "the cat sat on the mat" << 3 << 500000
            << "22 characters with 16 unique sequences of 3, averaging 1.13 options per sequence";
}

void TestMainWindow::goRun()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, target);
    QFETCH(QString, line);

    child<QPlainTextEdit>("m_inTextEdit")->setPlainText(text);
    child<QSpinBox>("m_spinBox")->setValue(n);
    child<QSpinBox>("m_lengthSpinBox")->setValue(target);

    // The same draws through the plain reference model must give the same text.
    const QVector<int> draws = spreadDraws(target);
    SequenceTable table;
    Reference::buildTable(table, text, n);
    QString expected;
    {
        ScriptedDraws scripted(draws);
        expected = Reference::generate(table, text, n, target);
    }
    ScriptedDraws scripted(draws);
    press();

    QCOMPARE(child<QLabel>("m_label")->text(), line);
    const QString output = child<QPlainTextEdit>("m_outTextEdit")->toPlainText();
    QCOMPARE(output, expected);
    QVERIFY(output.startsWith(text.left(n)));
    QVERIFY(output.size() >= target && output.size() <= target + n - 1);
    QCOMPARE(child<QPlainTextEdit>("m_inTextEdit")->toPlainText(), text);
}

void TestMainWindow::goMatchesWorkedRuns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("target");
    QTest::addColumn<QVector<int>>("draws");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("tableAfter");

    // Only the state after the last step of a worked run is compared, since a click shows nothing
    // in between.
    for (const WorkedRun &run : workedRuns()) {
        QTest::newRow(run.name) << run.text << run.n << run.target << run.draws
                                << run.steps.last().output << run.line << run.steps.last().table;
    }
}

void TestMainWindow::goMatchesWorkedRuns()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, target);
    QFETCH(QVector<int>, draws);
    QFETCH(QString, output);
    QFETCH(QString, line);
    QFETCH(QString, tableAfter);

    child<QPlainTextEdit>("m_inTextEdit")->setPlainText(text);
    child<QSpinBox>("m_spinBox")->setValue(n);
    child<QSpinBox>("m_lengthSpinBox")->setValue(target);
    ScriptedDraws scripted(draws);
    press();

    QCOMPARE(child<QPlainTextEdit>("m_outTextEdit")->toPlainText(), output);
    QCOMPARE(child<QLabel>("m_label")->text(), line);
    // Both directions count: taking fewer draws than listed would mean a skipped choice, and an
    // overrun a choice too many, even where the text happens to agree.
    QCOMPARE(scripted.taken(), draws.size());
    QVERIFY(!scripted.overrun());
    // The table is compared as the walk leaves it, not as it was built: a walk that meets the dead
    // end at the end of the text adds that key to the table.
    QCOMPARE(describeTable(m_window->m_sequences), tableAfter);
}

void TestMainWindow::emptyPaneLeavesWindowUsable()
{
    child<QPlainTextEdit>("m_inTextEdit")->clear();
    child<QPlainTextEdit>("m_outTextEdit")->setPlainText(QStringLiteral("from before"));
    press();
    // N is still at its default of 5. With no sequences the average is 0 divided by 0, hence the
    // nan. The old output must go too, since this run counts as done and not as refused.
    QCOMPARE(child<QLabel>("m_label")->text(),
             QStringLiteral("0 characters with 0 unique sequences of 5, averaging nan options per "
                            "sequence"));
    QCOMPARE(child<QPlainTextEdit>("m_outTextEdit")->toPlainText(), QString());
    QVERIFY(!QGuiApplication::overrideCursor());

    child<QPlainTextEdit>("m_inTextEdit")->setPlainText(QStringLiteral("abracadabra"));
    child<QSpinBox>("m_spinBox")->setValue(1);
    press();
    QCOMPARE(child<QLabel>("m_label")->text(),
             QStringLiteral("11 characters with 5 unique sequences of 1, averaging 1.40 options "
                            "per sequence"));
    // Exactly the default target: at N 1 a restart adds a single unit, so the walk cannot pass
    // 1000.
    QCOMPARE(child<QPlainTextEdit>("m_outTextEdit")->toPlainText().size(), 1000);
}

void TestMainWindow::secondRunContinuesDraws()
{
    const QString text = child<QPlainTextEdit>("m_inTextEdit")->toPlainText();
    const int n = 2;
    const int target = 5000;
    child<QSpinBox>("m_spinBox")->setValue(n);
    child<QSpinBox>("m_lengthSpinBox")->setValue(target);

    // Seeded after init() has built the window, whose constructor seeds rand itself. There is no
    // second srand before the next press, so the second run goes on where the first left the
    // sequence.
    std::srand(2024);
    press();
    const QString first = child<QPlainTextEdit>("m_outTextEdit")->toPlainText();
    press();
    const QString second = child<QPlainTextEdit>("m_outTextEdit")->toPlainText();

    // The plain reference model, on a fresh table each time, from the same seed.
    std::srand(2024);
    // The loop seeds nothing either, so the reference's second pass takes the draws that follow
    // its first. The table is fresh because a walk may add to it. A Go that seeded rand again
    // would fail here.
    for (const QString &output : {first, second}) {
        SequenceTable table;
        Reference::buildTable(table, text, n);
        QCOMPARE(output, Reference::generate(table, text, n, target));
    }
    QVERIFY(first != second);
}

void TestMainWindow::goRunWrapMode()
{
    auto *output = child<QPlainTextEdit>("m_outTextEdit");
    const QString sample = child<QPlainTextEdit>("m_inTextEdit")->toPlainText();

    // Every record of abracadabra at N 2 has one follower, so the walk
    // draws nothing and cycles through abracad.
    child<QPlainTextEdit>("m_inTextEdit")->setPlainText(QStringLiteral("abracadabra"));
    child<QSpinBox>("m_spinBox")->setValue(2);
    child<QSpinBox>("m_lengthSpinBox")->setValue(500000);
    // The output is one paragraph of 500,000 units with no space in it: 71,428 rounds of the seven
    // letters and then "abra". With no word boundary to break at, the pane is expected to wrap
    // anywhere.
    press();
    QCOMPARE(output->toPlainText(), repeated(QStringLiteral("abracad"), 500000));
    QCOMPARE(output->wordWrapMode(), QTextOption::WrapAnywhere);
    QVERIFY(!QGuiApplication::overrideCursor());

    press();
    QCOMPARE(output->wordWrapMode(), QTextOption::WrapAnywhere);

    // The sample story at the default settings wraps as always.
    child<QPlainTextEdit>("m_inTextEdit")->setPlainText(sample);
    child<QSpinBox>("m_spinBox")->setValue(5);
    child<QSpinBox>("m_lengthSpinBox")->setValue(1000);
    // The mode must follow the new text and not stick from the long output before it.
    press();
    QVERIFY(output->toPlainText().size() >= 1000);
    QCOMPARE(output->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(child<QPlainTextEdit>("m_inTextEdit")->wordWrapMode(),
             QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TestMainWindow::outputLaidOutOnReturn_data()
{
    QTest::addColumn<QVector<int>>("lengths");
    QTest::addColumn<bool>("scrollBarAtEnd");

    // abracadabra at N 2 cycles through abracad: one paragraph.
    QTest::newRow("long output into an empty pane") << QVector<int>{500000} << true;
    // The second length starts from a pane whose scroll bar is in use, so the bar has to disappear
    // within the click itself and not on a later turn of the event loop.
    QTest::newRow("short output after a long one") << QVector<int>{500000, 10} << false;
}

// When a click returns, the output pane is laid out for good: turning the
// event loop changes neither its size nor its scroll bar.
void TestMainWindow::outputLaidOutOnReturn()
{
    QFETCH(QVector<int>, lengths);
    QFETCH(bool, scrollBarAtEnd);

    auto *output = child<QPlainTextEdit>("m_outTextEdit");
    const QScrollBar *bar = output->verticalScrollBar();
    child<QPlainTextEdit>("m_inTextEdit")->setPlainText(QStringLiteral("abracadabra"));
    child<QSpinBox>("m_spinBox")->setValue(2);
    // Several turns, because handling one event can post another, as a resize that leads to a new
    // layout does.
    const auto turnEventLoop = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    for (int length : lengths) {
        child<QSpinBox>("m_lengthSpinBox")->setValue(length);
        // Settles whatever setting the text and the length has queued, so that a change seen after
        // the click comes from the click.
        turnEventLoop();
        press();
        const bool barShown = bar->isVisible();
        const int barMaximum = bar->maximum();
        const QSize viewport = output->viewport()->size();
        const QSize window = m_window->size();
        turnEventLoop();
        QCOMPARE(bar->isVisible(), barShown);
        QCOMPARE(bar->maximum(), barMaximum);
        QCOMPARE(output->viewport()->size(), viewport);
        QCOMPARE(m_window->size(), window);
    }
    QCOMPARE(bar->isVisible(), scrollBarAtEnd);
}

// Painting a long paragraph itemizes it whole: when the line under the
// panes takes more lines than the one before and so moves them, the slot
// paints them itself, under the wait cursor, and leaves the loop nothing
// to paint.
void TestMainWindow::panesPaintedOnReturn()
{
    auto *input = child<QPlainTextEdit>("m_inTextEdit");
    input->setPlainText(QStringLiteral("abracadabra"));
    child<QSpinBox>("m_spinBox")->setValue(2);
    m_window->resize(m_window->minimumSizeHint().width(), m_window->height());
    QCoreApplication::processEvents();
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    input->viewport()->installEventFilter(&counter);
    const QRect before = input->geometry();
    press();
    QVERIFY(input->geometry() != before);
    QVERIFY(counter.paints > 0);
    counter.paints = 0;
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);
}

void TestMainWindow::pastedUnbreakableInput()
{
    auto *input = child<QPlainTextEdit>("m_inTextEdit");
    const QString sample = input->toPlainText();
    // The letters begin ATGGCA: i = 1 gives 7 % 4 = 3, a T, and i = 3 gives (21 + 1) % 4 = 2, a G.
    // There is no space among the 200,000, so the paragraph has no word boundary.
    QString dna;
    for (int i = 0; i < 200000; ++i)
        dna += QLatin1Char("ACGT"[(i * 7 + i / 3) % 4]);

    input->moveCursor(QTextCursor::End);
    // Inserted at the cursor as a paste would be. setPlainText would clear the undo history, and
    // the undo below would have nothing to take back.
    input->insertPlainText(QLatin1String("\n\n") + dna);
    QCOMPARE(input->wordWrapMode(), QTextOption::WrapAnywhere);
    QCOMPARE(child<QPlainTextEdit>("m_outTextEdit")->wordWrapMode(),
             QTextOption::WrapAtWordBoundaryOrAnywhere);
    input->undo();
    QCOMPARE(input->toPlainText(), sample);
    QCOMPARE(input->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TestMainWindow::seedsFromTime()
{
    QCOMPARE(seedForTime(std::time_t(1766000000)), 1766000000u);
    // Only the low 32 bits of the time are kept: 2^32 + 7 gives 7, and 0x1234567890 loses its
    // leading 0x12.
    QCOMPARE(seedForTime(std::time_t(0x100000000LL) + 7), 7u);
    QCOMPARE(seedForTime(std::time_t(0x1234567890LL)), 0x34567890u);

    // Building a window seeds rand from the clock, once.
    const std::time_t before = std::time(nullptr);
    MainWindow window;
    // Must come straight after the construction: each try in the loop below seeds rand anew and
    // wipes out the state the window left.
    const QVector<int> afterConstruction = nextRands(8);
    const std::time_t after = std::time(nullptr);
    bool matched = false;
    // The clock may tick between the two readings, so each second from before to after is tried.
    // One match is enough.
    for (std::time_t t = before; t <= after && !matched; ++t)
        matched = randsAfterSeed(seedForTime(t), 8) == afterConstruction;
    QVERIFY(matched);
}

namespace {

const char abracadabraLine[] =
        "11 characters with 5 unique sequences of 1, averaging 1.40 options per sequence";

// What a Go on abracadabra at N 1 with 1,000 units of output is estimated
// to need, worked out by hand. Its 10 positions hold 7 distinct runs of
// two units and 5 keys: a with three followers, four keys with one. The
// forecast sees only the runs, and gives one follower to as few keys as
// the runs allow (2 * 5 - 7 = 3), two to each other.
namespace AbracadabraGo {

// The table, in glibc's chunks (8 bytes of header, rounded up to 16, at
// least 32). A key: its map node (Qt 5: three links, the key and the
// options, 48 bytes; Qt 6: four words and that pair, 72) and its string
// (a header and two units: 28 bytes; Qt 6: 20). A counts map of its own
// (Qt 5: 40 bytes of shared data; Qt 6: 56). A follower's node (Qt 5:
// 32 bytes; Qt 6: 40).
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
constexpr qint64 KeyBytes = 80 + 32;
constexpr qint64 OwnMapBytes = 64;
#else
constexpr qint64 KeyBytes = 64 + 48;
constexpr qint64 OwnMapBytes = 48;
#endif
constexpr qint64 FollowerBytes = 48;

constexpr qint64 table(qint64 oneFollowerKeys)
{
    return 5 * KeyBytes + (5 - oneFollowerKeys) * OwnMapBytes
            + (7 - oneFollowerKeys) * FollowerBytes;
}

// Beside the table once the runs are counted: the output string of 1,001
// units, the output pane's 9 bytes a unit and 38 more for each unit of the
// one paragraph that runs through it, and the input pane's one paragraph
// laid out again at 37 bytes a unit, should its width change.
constexpr qint64 OutputString = 2002; // 1,001 units of two bytes
constexpr qint64 BesideTable = OutputString + qint64(9 + 38) * 1000 + qint64(37) * 11;

// What counting maps: the runs' array at its first capacity, 1,024 runs of
// 32 bytes, the hash table's first 1,024 slots of 8 bytes, and half the
// larger again while it doubles; beside it the input's copy of 22 bytes.
constexpr qint64 CountingAddressSpace = 1024 * 32 + 1024 * 8 + 1024 * 32 / 2 + 2 * 11;

// Before filling the table, both senses alike: the larger of the table
// and the output string beside what the Go holds then, and the shown
// output and the input pane once the input's copy (22 bytes) and the
// walk's arrays (7 steps of 12 bytes, 5 records of 8) are freed.
constexpr qint64 FreedBeforeShowing = 2 * 11 + 7 * 12 + 5 * 8;
constexpr qint64 Filling =
        qMax(table(4) + OutputString, table(4) + BesideTable - FreedBeforeShowing);
constexpr MemoryFigures filling{Filling, Filling};

// A byte short of filling: figures that would round alike in KB are
// written in bytes.
inline QString fillingShortLine()
{
    return QStringLiteral("Not enough memory for a table of 1 on this text: it needs about %1 "
                          "bytes, and %2 bytes is available")
            .arg(Filling)
            .arg(Filling - 1);
}
// Before counting: resident, the shown output again (counting holds some
// 12.5 KB); in address space, counting's arrays, 57,366 bytes, more than
// the shown output's 49 KB.
constexpr MemoryFigures forecast{table(3) + BesideTable, CountingAddressSpace};

} // namespace AbracadabraGo

} // namespace

void TestMainWindow::goChecksMemory_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QVector<MemoryFigures>>("rooms");
    QTest::addColumn<int>("roomCalls");
    QTest::addColumn<QString>("line"); // empty: the run goes through

    // The room is read for the worst case, again after the forecast where
    // that does not fit, as the build starts, and before the table is filled.
    const MemoryFigures unlimited = ScriptedRoom::unlimited();
    const QString abracadabra = QStringLiteral("abracadabra");
    const MemoryFigures forecast = AbracadabraGo::forecast;
    const MemoryFigures filling = AbracadabraGo::filling;

    QTest::newRow("fits") << abracadabra << 1 << QVector<MemoryFigures>{unlimited} << 3
                          << QString();
    // Passed by a quarter of the room: not far enough to refuse before
    // counting.
    const MemoryFigures fifths{forecast.resident * 4 / 5 + 1, forecast.addressSpace * 4 / 5 + 1};
    QTest::newRow("just fits") << abracadabra << 1
                               << QVector<MemoryFigures>{fifths, fifths, unlimited, filling} << 4
                               << QString();
    const MemoryFigures addressShort{MemoryFigures::Unlimited, forecast.addressSpace * 4 / 5 - 1};
    QTest::newRow("far too short before counting")
            << abracadabra << 1 << QVector<MemoryFigures>{addressShort} << 2
            << "Not enough memory for a table of 1 on this text: it needs about 57 KB, and 45 KB "
               "is available";
    // 100 MB as the build starts, none at its first block: the counted runs
    // reserved whole, 32 bytes for each of 299,980 positions (9.2 MB), since
    // the worst case fitted. It needs at least those 100, the block and
    // the slack of 8 MB.
    QTest::newRow("short while counting")
            << RandomText(3).units(300000, u'a', 26) << 20
            << QVector<MemoryFigures>{unlimited, {100 << 20, 100 << 20}, {0, 0}} << 3
            << "Not enough memory for a table of 20 on this text: it needs about 117 MB, and "
               "100 MB is available";
    const MemoryFigures residentShort{filling.resident - 1, MemoryFigures::Unlimited};
    QTest::newRow("too short before filling")
            << abracadabra << 1 << QVector<MemoryFigures>{unlimited, unlimited, residentShort} << 3
            << AbracadabraGo::fillingShortLine();
    // Laying out the input pane's 10,923 paragraphs again takes 272 bytes
    // each on Qt 5: 2.8 MB, more than the rest (three copies of the input
    // while it is read, each two bytes for each of 2^18 units, 1.5 MB), is
    // rounded to 3 MB; 336 bytes each on Qt 6, 3.5 MB, to 4 MB.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const char *const roundNeed = "4 MB";
#else
    const char *const roundNeed = "3 MB";
#endif
    QTest::newRow("round figures")
            << repeated(QStringLiteral("the cat sat on the mat.\n"), 1 << 18) << 5
            << QVector<MemoryFigures>{{MemoryFigures::Unlimited, 256 << 10}} << 2
            << QStringLiteral("Not enough memory for a table of 5 on this text: it needs about %1, "
                              "and 256 KB is available")
                       .arg(QLatin1String(roundNeed));
}

void TestMainWindow::goChecksMemory()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QVector<MemoryFigures>, rooms);
    QFETCH(int, roomCalls);
    QFETCH(QString, line);

    auto *input = child<QPlainTextEdit>("m_inTextEdit");
    auto *output = child<QPlainTextEdit>("m_outTextEdit");
    input->setPlainText(text);
    output->setPlainText(QStringLiteral("from before"));
    child<QSpinBox>("m_spinBox")->setValue(n);
    std::optional<ScriptedRoom> room(std::in_place, rooms);
    const QSize windowSize = m_window->size();
    press();
    QCOMPARE(room->calls(), roomCalls);
    // A long line wraps in place: widening the window would lay out the
    // whole input pane again.
    QCoreApplication::processEvents();
    QCOMPARE(m_window->size(), windowSize);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(input->toPlainText(), text);
    if (line.isEmpty()) {
        QCOMPARE(child<QLabel>("m_label")->text(), QLatin1String(abracadabraLine));
        QCOMPARE(output->toPlainText().size(), 1000);
        QCOMPARE(m_window->m_sequences.size(), 5);
        return;
    }
    QCOMPARE(child<QLabel>("m_label")->text(), line);
    QCOMPARE(output->toPlainText(), QStringLiteral("from before"));
    QVERIFY(m_window->m_sequences.isEmpty());

    // With room again, the same window builds as usual.
    room.reset();
    input->setPlainText(QStringLiteral("abracadabra"));
    child<QSpinBox>("m_spinBox")->setValue(1);
    press();
    QCOMPARE(child<QLabel>("m_label")->text(), QLatin1String(abracadabraLine));
    QCOMPARE(output->toPlainText().size(), 1000);
}

// The pane's 2^19 units come out in a block of 2 MB, twice their bytes
// rounded up to a power of two: with the slack of 1 MB, more than the
// 2.5 MB of address space left, though 2 bytes a unit and the slack fit.
// Refused at the copy, before the room is read for the worst case.
void TestMainWindow::copyIsCheckedInItsBlock()
{
    const QString text = repeated(QStringLiteral("the cat sat on the mat.\n"), 1 << 19);
    auto *input = child<QPlainTextEdit>("m_inTextEdit");
    input->setPlainText(text);
    child<QSpinBox>("m_spinBox")->setValue(5);
    {
        const ScriptedRoom room({{MemoryFigures::Unlimited, (5 << 20) / 2}});
        press();
        QCOMPARE(room.calls(), 1);
    }
    QVERIFY(child<QLabel>("m_label")->text().startsWith(
            QLatin1String("Not enough memory for a table of 5 on this text: it needs about ")));
    QCOMPARE(input->toPlainText(), text);
}

void TestMainWindow::goSurvivesRunningOut_data()
{
    QTest::addColumn<int>("throwAtRoomCall");
    QTest::addColumn<bool>("throwAtDraw");
    // A Go that fits reads the room three times, the third just before the fill, so throwing there
    // strikes with the runs counted. Zero makes no reading throw. Four is the first reading after
    // such a Go's own three, made once the draw has failed.
    QTest::newRow("once the runs are counted") << 3 << false;
    QTest::newRow("while walking") << 0 << true;
    // Finding out what is left runs out too: the line has no figure.
    QTest::newRow("while walking, and after") << 4 << true;
}

void TestMainWindow::goSurvivesRunningOut()
{
    QFETCH(int, throwAtRoomCall);
    QFETCH(bool, throwAtDraw);

    auto *input = child<QPlainTextEdit>("m_inTextEdit");
    auto *output = child<QPlainTextEdit>("m_outTextEdit");
    input->setPlainText(QStringLiteral("abracadabra"));
    output->setPlainText(QStringLiteral("from before"));
    child<QSpinBox>("m_spinBox")->setValue(1);
    {
        // No figure is known: the line has none.
        const ScriptedRoom room({ScriptedRoom::unlimited()}, throwAtRoomCall);
        std::optional<DrawSourceGuard> draws;
        // N must be 1 here: a has three followers, so the walk draws at once and the throw is
        // reached. At N 2 this text needs no draw. The return type is spelled out because a body
        // that only throws would give void.
        if (throwAtDraw)
            draws.emplace([]() -> int { throw std::bad_alloc(); });
        press();
    }
    QCOMPARE(child<QLabel>("m_label")->text(),
             QStringLiteral("Not enough memory for a table of 1 on this text: memory ran out "
                            "while it was built"));
    QVERIFY(m_window->m_sequences.isEmpty());
    QCOMPARE(output->toPlainText(), QStringLiteral("from before"));
    QCOMPARE(input->toPlainText(), QStringLiteral("abracadabra"));
    QVERIFY(!QGuiApplication::overrideCursor());

    // The scripted room and the throwing draws ended with the block above, so this Go runs on the
    // real ones in the window that has just failed.
    press();
    QCOMPARE(child<QLabel>("m_label")->text(), QLatin1String(abracadabraLine));
    QCOMPARE(output->toPlainText().size(), 1000);
}

void TestMainWindow::progressInTheLine_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("statistics line at the end") << false;
    QTest::newRow("memory line at the end") << true;
}

// A Go paints its progress in the line under the panes as it goes, handles
// the events that are not input at its turns, and leaves the statistics
// line or the memory line.
void TestMainWindow::progressInTheLine()
{
    QFETCH(bool, refused);

    auto *input = child<QPlainTextEdit>("m_inTextEdit");
    input->setPlainText(QStringLiteral("abracadabra"));
    child<QSpinBox>("m_spinBox")->setValue(1);
    auto *label = child<QLabel>("m_label");
    QCoreApplication::processEvents();

    struct Painted
    {
        QString text;
        bool eventHandled;
    };
    QVector<Painted> painted;
    bool eventHandled = false;
    std::optional<PaintWatch> watch(std::in_place, label, [&] {
        painted.append({label->text(), eventHandled});
    });
    QMetaObject::invokeMethod(
            this, [&] { eventHandled = true; }, Qt::QueuedConnection);

    const MemoryFigures residentShort{AbracadabraGo::filling.resident - 1,
                                      MemoryFigures::Unlimited};
    std::optional<ScriptedRoom> room;
    if (refused)
        room.emplace(QVector<MemoryFigures>{ScriptedRoom::unlimited(), ScriptedRoom::unlimited(),
                                            residentShort});
    {
        const BuildProgress::Delay noDelay(0);
        press();
    }
    watch.reset();

    QVERIFY(!painted.isEmpty());
    QVERIFY2(isProgressLine(painted.first().text), qPrintable(painted.first().text));
    QVERIFY(painted.first().text.startsWith(QLatin1String("Counting 10 characters")));
    // Handled at the build's turns, before the line showed its end.
    QVERIFY(eventHandled);
    QVERIFY(painted.last().eventHandled);
    // Shown at once, for as long as the output pane takes.
    if (!refused)
        QCOMPARE(painted.last().text, QLatin1String(abracadabraLine));
    QCOMPARE(label->text(),
             refused ? AbracadabraGo::fillingShortLine() : QLatin1String(abracadabraLine));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestMainWindow::secondGoReleasesTheFirstTable_data()
{
    QTest::addColumn<bool>("ample");
    QTest::addColumn<int>("threads");
    // At each reading of the room: whether the window still held the table.
    QTest::addColumn<QVector<bool>>("held");
    // Read to choose, for the plan and as the build starts; released while
    // the runs are counted; read before the fill.
    QTest::newRow("room for the worst case twice over")
            << true << 1 << QVector<bool>{true, true, true, false};
    // Beside the workers alike.
    QTest::newRow("room twice over, worker threads")
            << true << 2 << QVector<bool>{true, true, true, false};
    // Read to choose, then released; the plan's two readings, as the build
    // starts, before the fill.
    QTest::newRow("room for the worst case once")
            << false << 1 << QVector<bool>{true, false, false, false, false};
    QTest::newRow("room once, worker threads")
            << false << 2 << QVector<bool>{true, false, false, false, false};
}

// Where room is ample, the first table is released while the second build
// counts, on one thread or on the workers; else before that build reads
// the room. The second Go is as a first one would be.
void TestMainWindow::secondGoReleasesTheFirstTable()
{
    QFETCH(bool, ample);
    QFETCH(int, threads);
    QFETCH(QVector<bool>, held);

    const Parallel::ThreadCount threadCount(threads);
    const QString text = child<QPlainTextEdit>("m_inTextEdit")->toPlainText();
    child<QSpinBox>("m_spinBox")->setValue(3);
    press();
    QVERIFY(!m_window->m_sequences.isEmpty());

    const int paragraphs = child<QPlainTextEdit>("m_inTextEdit")->blockCount();
    const MemoryFigures worst =
            GoMemory::peak(MemoryNeed::worstCase(text.size(), 2), text.size(), paragraphs, 2, 1000);
    const MemoryFigures room = ample ? ScriptedRoom::unlimited() : worst;
    QVector<bool> tableHeld;
    MemoryBudget::setRoomFunction([&] {
        tableHeld.append(!m_window->m_sequences.isEmpty());
        return room;
    });
    child<QSpinBox>("m_spinBox")->setValue(2);
    const QVector<int> draws = spreadDraws(1000);
    ScriptedDraws scripted(draws);
    press();
    MemoryBudget::setRoomFunction({});

    QCOMPARE(tableHeld, held);
    SequenceTable expectedTable;
    Reference::buildTable(expectedTable, text, 2);
    QString expected;
    {
        ScriptedDraws referenceDraws(draws);
        expected = Reference::generate(expectedTable, text, 2, 1000);
    }
    QCOMPARE(child<QPlainTextEdit>("m_outTextEdit")->toPlainText(), expected);
    QCOMPARE(describeTable(m_window->m_sequences), describeTable(expectedTable));
    QCOMPARE(child<QLabel>("m_label")->text(),
             Reference::statisticsLine(expectedTable, text.size(), 2));
}

void TestMainWindow::prepareGo(const QString &text)
{
    child<QPlainTextEdit>("m_inTextEdit")->setPlainText(text);
    child<QPlainTextEdit>("m_outTextEdit")->setPlainText(QStringLiteral("from before"));
    child<QSpinBox>("m_spinBox")->setValue(LongGoN);
}

void TestMainWindow::verifyStopped(const QString &text)
{
    QCOMPARE(child<QLabel>("m_label")->text(), QLatin1String(stoppedLine));
    QVERIFY(m_window->m_sequences.isEmpty());
    QCOMPARE(child<QPlainTextEdit>("m_inTextEdit")->toPlainText(), text);
    QCOMPARE(child<QPlainTextEdit>("m_outTextEdit")->toPlainText(), QStringLiteral("from before"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestMainWindow::inputDuringGoDropped_data()
{
    QTest::addColumn<bool>("asShown");
    // Posted at the build's first turn, and dropped at its next.
    QTest::newRow("during the build") << false;
    // Posted after the build's last turn, and dropped as the Go ends.
    QTest::newRow("as the output is shown") << true;
}

// Clicks and keys made during a Go are dropped, not kept for after it: a
// double-click on Go runs one Go, and the panes keep their text.
void TestMainWindow::inputDuringGoDropped()
{
    QFETCH(bool, asShown);

    auto *input = child<QPlainTextEdit>("m_inTextEdit");
    auto *output = child<QPlainTextEdit>("m_outTextEdit");
    auto *label = child<QLabel>("m_label");
    auto *go = child<QPushButton>("m_goButton");
    const auto postInput = [&] {
        postDoubleClick(go);
        postKey(input, Qt::Key_X, QStringLiteral("x"));
        postKey(input, Qt::Key_Y, QStringLiteral("y"));
    };
    const auto turnEventLoop = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    QSignalSpy clicks(go, &QPushButton::clicked);

    // Outside a Go, the same events click Go twice and type into the pane.
    // (A Go would drop the rest of them: Go is not connected here.)
    QVERIFY(QObject::disconnect(go, SIGNAL(clicked()), m_window, SLOT(onGoClicked())));
    input->setPlainText(QStringLiteral("abracadabra"));
    postInput();
    turnEventLoop();
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(input->toPlainText(), QStringLiteral("xyabracadabra"));
    QVERIFY(QObject::connect(go, SIGNAL(clicked()), m_window, SLOT(onGoClicked())));
    clicks.clear();

    prepareGo(longGoText());
    QSignalSpy outputs(output, &QPlainTextEdit::textChanged);
    QString lineWhenPosted;
    const auto postOnce = [&] {
        if (lineWhenPosted.isEmpty()) {
            lineWhenPosted = label->text();
            postInput();
        }
    };
    if (asShown)
        connect(output, &QPlainTextEdit::textChanged, this, postOnce);
    else
        QTimer::singleShot(0, this, postOnce);
    press();
    disconnect(output, &QPlainTextEdit::textChanged, this, nullptr);
    const QString line = label->text();
    QVERIFY2(line.startsWith(QLatin1String("1048576 characters with ")), qPrintable(line));
    // Before the statistics showed, or as the output pane took the text.
    QVERIFY(!lineWhenPosted.isEmpty());
    QCOMPARE(lineWhenPosted != line, !asShown);
    turnEventLoop();
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(outputs.count(), 1);
    QCOMPARE(input->toPlainText(), longGoText());
    QCOMPARE(label->text(), line);
}

namespace {

// When a test presses Escape during a Go.
enum EscapeAt {
    // Posted at the Go's first turn, and taken at a later one.
    FirstTurn,
    // As the line first shows a phase, at once.
    PhaseShown,
    // At the first turn that finds the table filled in part, at once.
    TablePartFilled,
    // At the first turn that finds half of it filled, at once: what is to
    // release takes the window through turns.
    TableHalfFilled,
};

} // namespace

void TestMainWindow::escapeStopsGo_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("escapeAt");
    // The phase the Go stops in, where the test knows.
    QTest::addColumn<QString>("phase");

    for (const int threads : {1, 4}) {
        const QByteArray on = threads == 1 ? " on the window's thread" : " on the workers";
        QTest::newRow("posted" + on) << threads << int(FirstTurn) << QString();
        for (const char *phase : {"Counting", "Ordering", "Laying out", "Filling"})
            QTest::newRow(phase + on) << threads << int(PhaseShown) << QString::fromLatin1(phase);
        QTest::newRow("table part filled" + on)
                << threads << int(TablePartFilled) << QStringLiteral("Filling");
        QTest::newRow("table half filled" + on)
                << threads << int(TableHalfFilled) << QStringLiteral("Filling");
    }
    // Beside the fill, on the workers' side, the walk shows no progress.
    QTest::newRow("Writing on the window's thread")
            << 1 << int(PhaseShown) << QStringLiteral("Writing");
}

// Escape stops a Go: no table, both panes as they were, the line says so,
// and the next Go is as a fresh window's.
void TestMainWindow::escapeStopsGo()
{
    QFETCH(int, threads);
    QFETCH(int, escapeAt);
    QFETCH(QString, phase);

    const Parallel::ThreadCount threadCount(threads);
    auto *input = child<QPlainTextEdit>("m_inTextEdit");
    auto *output = child<QPlainTextEdit>("m_outTextEdit");
    auto *label = child<QLabel>("m_label");
    // Escape at a later turn needs a Go that has many.
    const QString &text = escapeAt == PhaseShown ? mediumGoText() : longGoText();
    prepareGo(text);
    QStringList lines;
    bool sent = false;
    bool stopShown = false;
    bool progressAfterStop = false;
    {
        const PaintWatch watch(label, [&] {
            // Once the line says stopped, any poll to come finds a report
            // due: none may take the line back.
            if (label->text() == QLatin1String(stoppedLine) && !stopShown) {
                stopShown = true;
                QTest::qSleep(BuildProgress::ReportIntervalMs + 10);
            }
            progressAfterStop = progressAfterStop || (stopShown && isProgressLine(label->text()));
            if (isProgressLine(label->text()) && (lines.isEmpty() || lines.last() != label->text()))
                lines.append(label->text());
            if (escapeAt == PhaseShown && label->text().startsWith(phase) && !sent) {
                sent = true;
                QTest::keyClick(input, Qt::Key_Escape);
            }
        });
        QTimer turns;
        if (escapeAt == FirstTurn) {
            QTimer::singleShot(0, this, [&] { postKey(input, Qt::Key_Escape); });
        } else if (escapeAt != PhaseShown) {
            // Half the long text's 902,899 records.
            const int filled = escapeAt == TableHalfFilled ? 451000 : 1;
            connect(&turns, &QTimer::timeout, this, [&, filled] {
                if (!sent && m_window->m_sequences.size() >= filled) {
                    sent = true;
                    QTest::keyClick(input, Qt::Key_Escape);
                }
            });
            turns.start(1);
        }
        const BuildProgress::Delay noDelay(0);
        press();
    }
    verifyStopped(text);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(stopShown);
    QVERIFY(!progressAfterStop);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(sent, escapeAt != FirstTurn);
    if (!phase.isEmpty()) {
        // Stopped in that phase: the line showed no later one.
        QVERIFY2(lines.last().startsWith(phase), qPrintable(lines.join(QLatin1Char('\n'))));
    }

    const QVector<int> draws = spreadDraws(1000);
    {
        ScriptedDraws scripted(draws);
        press();
    }
    MainWindow fresh;
    fresh.findChild<QPlainTextEdit *>(QStringLiteral("m_inTextEdit"))->setPlainText(text);
    fresh.findChild<QSpinBox *>(QStringLiteral("m_spinBox"))->setValue(LongGoN);
    {
        ScriptedDraws scripted(draws);
        QTest::mouseClick(fresh.findChild<QPushButton *>(QStringLiteral("m_goButton")),
                          Qt::LeftButton);
    }
    QCOMPARE(output->toPlainText(),
             fresh.findChild<QPlainTextEdit *>(QStringLiteral("m_outTextEdit"))->toPlainText());
    QCOMPARE(label->text(), fresh.findChild<QLabel *>(QStringLiteral("m_label"))->text());
    QCOMPARE(m_window->m_sequences.size(), fresh.m_sequences.size());
}

void TestMainWindow::closeStopsGo_data()
{
    QTest::addColumn<bool>("byWindowSystem");
    QTest::newRow("closed by the window system") << true;
    QTest::newRow("closed by close()") << false;
}

// Closing the window during a Go stops the Go, and then the window closes.
void TestMainWindow::closeStopsGo()
{
    QFETCH(bool, byWindowSystem);

    prepareGo(longGoText());
    bool closed = false;
    bool visibleAfterClose = false;
    QTimer::singleShot(0, this, [&] {
        closed = byWindowSystem ? m_window->windowHandle()->close() : m_window->close();
        visibleAfterClose = m_window->isVisible();
    });
    {
        const BuildProgress::Delay noDelay(0);
        press();
    }
    // Held while the Go stopped.
    QVERIFY(!closed);
    QVERIFY(visibleAfterClose);
    QVERIFY(!m_window->isVisible());
    verifyStopped(longGoText());
}

// A resize during a Go is painted then, not once the Go is over.
void TestMainWindow::resizePaintedDuringGo()
{
    prepareGo(longGoText());
    auto *label = child<QLabel>("m_label");
    QWidget *const viewport = child<QPlainTextEdit>("m_outTextEdit")->viewport();
    const QSize before = viewport->size();
    QCoreApplication::processEvents();
    // Sizes painted before the line showed the Go's statistics.
    QVector<QSize> painted;
    const PaintWatch watch(viewport, [&] {
        if (!label->text().contains(QLatin1String("unique sequences")))
            painted.append(viewport->size());
    });
    QTimer::singleShot(0, this, [&] { m_window->resize(m_window->size() + QSize(200, 100)); });
    press();
    QVERIFY(label->text().contains(QLatin1String("unique sequences")));
    // Painted wider, for the window's new width; the output's scroll bar
    // takes some of it once the output is shown.
    QVERIFY(std::any_of(painted.cbegin(), painted.cend(),
                        [&](const QSize &size) { return size.width() > before.width(); }));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
