// SPDX-License-Identifier: MIT
#include "mainwindowform.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// Marks every text of the "MainWindow" context, to show that the form
// sends its texts through translation.
class MarkingTranslator : public QTranslator
{
public:
    // A translator that reports itself empty makes installTranslator return false, even with
    // translate overridden. Since nothing is loaded here, textsAreTranslated would fail at its
    // first check without this override.
    bool isEmpty() const override { return false; }
    // Returning a null QString tells Qt that this translator has no entry, so the lookup falls
    // back to the source text.
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        // A null disambiguation and n == -1 are what a plain translate call passes. A form text
        // looked up with a disambiguation or a plural count would stay unmarked and fail the
        // comparison in textsAreTranslated.
        if (qstrcmp(context, "MainWindow") != 0 || disambiguation != nullptr || n != -1)
            return {};
        // The markers go directly around the source text, so "Go >" becomes "<<Go >>>", with its
        // own bracket first among the three.
        return QLatin1String("<<") + QString::fromUtf8(sourceText) + QLatin1String(">>");
    }
};

} // namespace

// Checks the widget tree that MainWindowForm::setupUi builds: names, parents, layouts, ranges,
// texts and tab order. QtTest runs init and cleanup around each data row as well as each plain
// test, so a row may change widgets without affecting the next. A slot ending in _data supplies
// the rows for the slot of the same name.
class TestMainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void window();
    void objectNames_data();
    void objectNames();
    void layouts();
    void spinBoxes_data();
    void spinBoxes();
    void texts_data();
    void texts();
    void emptyBars();
    void focusChain();
    void textsAreTranslated();
    void sampleTextShape();

private:
    // Owned by the fixture and valid only between init and cleanup.
    QMainWindow *m_window = nullptr;
    // Outlives the window it was set up on. Its widget pointers dangle after cleanup until the
    // next init fills them again, so use them inside a test only.
    MainWindowForm m_form;
};

void TestMainWindowForm::init()
{
    // The window gets no object name here, so setupUi is free to name it; window() and the parent
    // names in objectNames_data depend on that.
    m_window = new QMainWindow;
    m_form.setupUi(m_window);
}

void TestMainWindowForm::cleanup()
{
    // Deleting the window also deletes its child objects, so nothing reached through m_form needs
    // a delete of its own.
    delete m_window;
    m_window = nullptr;
}

void TestMainWindowForm::window()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Natterly"));
    QCOMPARE(m_window->size(), QSize(613, 507));
    QCOMPARE(m_window->centralWidget(), m_form.centralWidget);
    QCOMPARE(m_window->menuBar(), m_form.menuBar);
    QCOMPARE(m_window->statusBar(), m_form.statusBar);
    // toolBarArea gives NoToolBarArea for a toolbar that was not added to the window, so this
    // proves both that it was added and where.
    QCOMPARE(m_window->toolBarArea(m_form.mainToolBar), Qt::TopToolBarArea);

    // The other half of the naming rule: a window that already has a name keeps it, where the
    // unnamed one from init became "MainWindow".
    QMainWindow named;
    named.setObjectName(QStringLiteral("kept"));
    MainWindowForm form;
    form.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("kept"));
}

// parentName is the QObject parent, not the enclosing layout. A widget placed in a nested layout
// is still a child of centralWidget, while the nested layout itself is a child of verticalLayout.
// Hence m_spinBox lists centralWidget although it sits in horizontalLayout_2.
void TestMainWindowForm::objectNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");

    QTest::newRow("centralWidget") << "centralWidget"
                                   << "QWidget"
                                   << "MainWindow";
    QTest::newRow("verticalLayout") << "verticalLayout"
                                    << "QVBoxLayout"
                                    << "centralWidget";
    QTest::newRow("horizontalLayout_2") << "horizontalLayout_2"
                                        << "QHBoxLayout"
                                        << "verticalLayout";
    QTest::newRow("label") << "label"
                           << "QLabel"
                           << "centralWidget";
    QTest::newRow("m_spinBox") << "m_spinBox"
                               << "QSpinBox"
                               << "centralWidget";
    QTest::newRow("label_2") << "label_2"
                             << "QLabel"
                             << "centralWidget";
    QTest::newRow("m_lengthSpinBox") << "m_lengthSpinBox"
                                     << "QSpinBox"
                                     << "centralWidget";
    QTest::newRow("horizontalLayout") << "horizontalLayout"
                                      << "QHBoxLayout"
                                      << "verticalLayout";
    QTest::newRow("m_inTextEdit") << "m_inTextEdit"
                                  << "QPlainTextEdit"
                                  << "centralWidget";
    QTest::newRow("m_goButton") << "m_goButton"
                                << "QPushButton"
                                << "centralWidget";
    QTest::newRow("m_outTextEdit") << "m_outTextEdit"
                                   << "QPlainTextEdit"
                                   << "centralWidget";
    QTest::newRow("m_label") << "m_label"
                             << "QLabel"
                             << "centralWidget";
    QTest::newRow("menuBar") << "menuBar"
                             << "QMenuBar"
                             << "MainWindow";
    QTest::newRow("mainToolBar") << "mainToolBar"
                                 << "QToolBar"
                                 << "MainWindow";
    QTest::newRow("statusBar") << "statusBar"
                               << "QStatusBar"
                               << "MainWindow";
}

void TestMainWindowForm::objectNames()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);

    // The search is recursive and by exact name, so a size of 1 proves that the name exists and is
    // unique in the whole window. It also guards the first() calls below, because a failed
    // QCOMPARE leaves the function.
    const QList<QObject *> found = m_window->findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    // The meta-object gives the exact class, so a subclass of the expected type would fail here,
    // unlike with a qobject_cast.
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    QVERIFY(found.first()->parent());
    QCOMPARE(found.first()->parent()->objectName(), parentName);
}

void TestMainWindowForm::layouts()
{
    QCOMPARE(m_form.centralWidget->layout(), m_form.verticalLayout);

    // itemAt returns null past the end, so collecting the rows before the count is known is
    // harmless. The count check comes before the first dereference.
    const QList<QLayoutItem *> rows{m_form.verticalLayout->itemAt(0),
                                    m_form.verticalLayout->itemAt(1),
                                    m_form.verticalLayout->itemAt(2)};
    QCOMPARE(m_form.verticalLayout->count(), 3);
    QCOMPARE(rows.at(0)->layout(), m_form.horizontalLayout_2);
    QCOMPARE(rows.at(1)->layout(), m_form.horizontalLayout);
    QCOMPARE(rows.at(2)->widget(), m_form.m_label);

    QCOMPARE(m_form.horizontalLayout_2->count(), 5);
    // Left-to-right order of the settings row: indexes 0 to 3 are these widgets, and index 4 is
    // the spacer checked after the loop.
    const QList<QWidget *> settings{m_form.label, m_form.m_spinBox, m_form.label_2,
                                    m_form.m_lengthSpinBox};
    for (int i = 0; i < settings.size(); ++i)
        QCOMPARE(m_form.horizontalLayout_2->itemAt(i)->widget(), settings.at(i));
    QCOMPARE(m_form.horizontalLayout_2->itemAt(4)->spacerItem(), m_form.horizontalSpacer);
    QCOMPARE(m_form.horizontalSpacer->sizeHint(), QSize(40, 20));
    // Expanding sideways lets the spacer take the spare width, which keeps the labels and spin
    // boxes together at the left.
    QCOMPARE(m_form.horizontalSpacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(m_form.horizontalSpacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);

    QCOMPARE(m_form.horizontalLayout->count(), 3);
    QCOMPARE(m_form.horizontalLayout->itemAt(0)->widget(), m_form.m_inTextEdit);
    QCOMPARE(m_form.horizontalLayout->itemAt(1)->widget(), m_form.m_goButton);
    QCOMPARE(m_form.horizontalLayout->itemAt(2)->widget(), m_form.m_outTextEdit);

    // The casts give the braced list one element type; without them QVBoxLayout and QHBoxLayout
    // pointers have no common type to deduce.
    for (QBoxLayout *layout : {static_cast<QBoxLayout *>(m_form.verticalLayout),
                               static_cast<QBoxLayout *>(m_form.horizontalLayout_2),
                               static_cast<QBoxLayout *>(m_form.horizontalLayout)}) {
        QCOMPARE(layout->spacing(), 6);
        for (int i = 0; i < layout->count(); ++i)
            QCOMPARE(layout->stretch(i), 0);
    }
    QCOMPARE(m_form.verticalLayout->contentsMargins(), QMargins(11, 11, 11, 11));
    // A nested layout with no margins of its own is compared with an untouched QHBoxLayout, so the
    // test relies on Qt's default and not on a fixed number.
    QCOMPARE(m_form.horizontalLayout_2->contentsMargins(), QHBoxLayout().contentsMargins());
}

// The value column must leave room for one step below the maximum, because spinBoxes steps up once
// and expects exactly value + step.
void TestMainWindowForm::spinBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("value");

    QTest::newRow("sequence length") << "m_spinBox" << 1 << 20 << 1 << 5;
    // Traced through the test: 1000 steps up to 1100, 500001 is pulled back to 500000, and 9 is
    // raised to 10.
    QTest::newRow("output length") << "m_lengthSpinBox" << 10 << 500000 << 100 << 1000;
}

void TestMainWindowForm::spinBoxes()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, step);
    QFETCH(int, value);

    // Looks up by type and name together, so a widget of another class under this name gives null
    // and fails the next line.
    auto *spinBox = m_window->findChild<QSpinBox *>(name);
    QVERIFY(spinBox);
    QCOMPARE(spinBox->minimum(), minimum);
    QCOMPARE(spinBox->maximum(), maximum);
    QCOMPARE(spinBox->singleStep(), step);
    // The initial value has to be read before stepUp and setValue change it.
    QCOMPARE(spinBox->value(), value);
    spinBox->stepUp();
    QCOMPARE(spinBox->value(), value + step);
    // setValue clamps to the range instead of ignoring the call, so one past either end must land
    // on that end.
    spinBox->setValue(maximum + 1);
    QCOMPARE(spinBox->value(), maximum);
    spinBox->setValue(minimum - 1);
    QCOMPARE(spinBox->value(), minimum);
}

// The left pane has no row here: its long sample text is covered by sampleTextShape.
void TestMainWindowForm::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("label") << "label"
                           << "Sequence length:";
    QTest::newRow("label_2") << "label_2"
                             << "output chars:";
    QTest::newRow("m_goButton") << "m_goButton"
                                << "Go >";
    QTest::newRow("m_label") << "m_label"
                             << "Paste text into the left pane and press 'Go >'";
    QTest::newRow("m_outTextEdit") << "m_outTextEdit"
                                   << "";
}

void TestMainWindowForm::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);

    auto *object = m_window->findChild<QObject *>(name);
    QVERIFY(object);
    // QPlainTextEdit exposes its content as "plainText" and has no "text" property. Asking for an
    // unknown property gives an invalid QVariant that converts to an empty string, so a wrong name
    // would show up as missing text and not as an error.
    const char *property = qobject_cast<QPlainTextEdit *>(object) ? "plainText" : "text";
    QCOMPARE(object->property(property).toString(), text);
}

void TestMainWindowForm::emptyBars()
{
    QVERIFY(m_form.menuBar->actions().isEmpty());
    QVERIFY(m_form.mainToolBar->actions().isEmpty());
    QVERIFY(m_form.statusBar->currentMessage().isEmpty());
    // Both panes accept typing, the output pane included.
    QVERIFY(!m_form.m_inTextEdit->isReadOnly());
    QVERIFY(!m_form.m_outTextEdit->isReadOnly());
}

void TestMainWindowForm::focusChain()
{
    // The expected tab order, and also the filter for the walk below.
    const QList<QWidget *> controls{m_form.m_spinBox, m_form.m_lengthSpinBox, m_form.m_inTextEdit,
                                    m_form.m_goButton, m_form.m_outTextEdit};
    QList<QWidget *> chain;
    QWidget *widget = m_form.m_spinBox;
    // The focus chain is a ring through all widgets of the window, including labels, bars and the
    // inner parts of compound widgets, so those not in controls are skipped. The test comes at the
    // end of the loop because the walk starts and stops at the same widget.
    do {
        if (controls.contains(widget))
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != m_form.m_spinBox);
    QCOMPARE(chain, controls);
}

void TestMainWindowForm::textsAreTranslated()
{
    MarkingTranslator translator;
    // Must come before setupUi, which is where the texts are looked up. The window made in init
    // was filled earlier and therefore still holds the source texts.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QMainWindow window;
    MainWindowForm form;
    form.setupUi(&window);
    // The texts already stored in the widgets keep their markers, since a plain QMainWindow does
    // not look them up again.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(window.windowTitle(), QStringLiteral("<<Natterly>>"));
    QCOMPARE(form.label->text(), QStringLiteral("<<Sequence length:>>"));
    QCOMPARE(form.label_2->text(), QStringLiteral("<<output chars:>>"));
    QCOMPARE(form.m_goButton->text(), QStringLiteral("<<Go >>>"));
    QCOMPARE(form.m_label->text(),
             QStringLiteral("<<Paste text into the left pane and press 'Go >'>>"));
    // The untranslated pane from init serves as the expected source, which avoids repeating the
    // long sample here.
    QCOMPARE(form.m_inTextEdit->toPlainText(),
             QLatin1String("<<") + m_form.m_inTextEdit->toPlainText() + QLatin1String(">>"));
}

// Pins the sample text down by its measurements instead of quoting it, so an edit to the sample
// needs new figures here.
void TestMainWindowForm::sampleTextShape()
{
    const QString text = m_form.m_inTextEdit->toPlainText();
    QCOMPARE(text.size(), 2355);
    QVERIFY(!text.startsWith(QLatin1Char('\n')));
    QVERIFY(text.endsWith(QLatin1Char('.')));

    // 25 paragraphs mean 24 blank-line separators. The checks in the loop then rule out single
    // line breaks and longer gaps, as either would leave a newline or an empty piece.
    const QStringList paragraphs = text.split(QStringLiteral("\n\n"));
    QCOMPARE(paragraphs.size(), 25);
    // Starts at the full length, which no paragraph can exceed, so the first qMin already takes a
    // real paragraph size.
    int shortest = text.size();
    int longest = 0;
    int openingWithQuote = 0;
    for (const QString &paragraph : paragraphs) {
        QVERIFY(!paragraph.isEmpty());
        QVERIFY(!paragraph.contains(QLatin1Char('\n')));
        shortest = qMin(shortest, paragraph.size());
        longest = qMax(longest, paragraph.size());
        // Adds 1 or 0 from the bool.
        openingWithQuote += paragraph.startsWith(QLatin1Char('"'));
    }
    QCOMPARE(shortest, 31);
    QCOMPARE(longest, 267);
    QCOMPARE(openingWithQuote, 14);
    // 32 quote characters, written as 16 opening and closing pairs.
    QCOMPARE(text.count(QLatin1Char('"')), 2 * 16);
    // count includes overlapping matches, so three spaces in a row would count twice. The next
    // line excludes that, which makes 19 the number of separate double spaces.
    QCOMPARE(text.count(QStringLiteral("  ")), 19);
    QVERIFY(!text.contains(QStringLiteral("   ")));

    for (QChar c : text) {
        // Needed besides the letter check below, because isLetter also accepts letters outside
        // ASCII.
        QVERIFY2(c.unicode() < 128, "plain ASCII");
        QVERIFY(!c.isDigit());
        if (!c.isLetter() && c != QLatin1Char(' ') && c != QLatin1Char('\n'))
            QVERIFY2(QStringLiteral(".,!'\"").contains(c), qPrintable(QString(c)));
    }
}

// Widgets need a QApplication, which this macro creates before the test object and its form.
QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
