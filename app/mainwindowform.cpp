// SPDX-License-Identifier: MIT
#include "mainwindowform.h"

#include "table/modellimits.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The pieces join into one literal with nothing between them, so a piece that continues a sentence
// has to open with its own space. Each "\n\n" ends a paragraph and leaves an empty line after it.
// The array is also the lookup key that retranslateUi hands to translate: an edit here no longer
// matches translations made for the old wording, and the English text is shown instead.
const char sampleText[] =
        "Once upon a time there were three bears who lived together in a little house in"
        " the middle of a great green forest.  There was a great big Father Bear, a"
        " middle sized Mother Bear and a little wee Baby Bear, and each of them had a"
        " bowl, a chair and a bed of their own.\n\n"
        "One morning they made porridge for breakfast, but it was too hot to eat.  So"
        " they went for a walk while it cooled.\n\n"
        "Not far away lived a little girl with golden hair called Goldilocks.  She was"
        " picking flowers in the wood.  Soon she came to the bears' home.\n\n"
        "She knocked but nobody answered.  So she lifted the latch and walked in.\n\n"
        "\"What a lovely smell!\" she said.  On the table stood three bowls of porridge.\n\n"
        "\"This porridge is too hot!\" she said of the great big bowl, which was Father"
        " Bear's.\n\n"
        "\"This porridge is too cold!\" she said of the middle sized bowl.\n\n"
        "\"This porridge is just right,\" she said of the little wee bowl.  She ate it"
        " all up.\n\n"
        "Then she went into the sitting room.  There were three chairs.\n\n"
        "\"This chair is too hard!\" she said of the great big chair by the fire.\n\n"
        "\"This chair is too soft!\" she said of the middle sized chair.\n\n"
        "\"This chair is just right,\" she sighed in the little wee chair.  But she was"
        " too heavy for it.  The chair broke into pieces.\n\n"
        "Feeling tired, Goldilocks went upstairs.  There were three beds.\n\n"
        "\"This bed is too high!\" she said of the great big bed.\n\n"
        "\"This bed is too low!\" she said of the middle sized bed.\n\n"
        "\"This bed is just right,\" she yawned.  She lay down in the little wee bed and"
        " fell fast asleep.\n\n"
        "Soon the three bears came home, hungry after their walk.  Father Bear looked at"
        " his bowl.  He growled.\n\n"
        "\"Somebody has been eating my porridge!\" said Father Bear in his great gruff"
        " voice.\n\n"
        "\"Somebody has been eating my porridge!\" said Mother Bear in her middle sized"
        " voice.\n\n"
        "\"Somebody has been eating my porridge, and it's all gone!\" cried Baby Bear in"
        " his little wee voice.\n\n"
        "They went into the sitting room.  \"Somebody has been sitting in my chair, and"
        " it's broken!\" sobbed Baby Bear.\n\n"
        "Then the bears crept upstairs.  \"Somebody has been sleeping in my bed!\""
        " growled Father Bear.  Mother Bear said the same.\n\n"
        "\"Somebody has been sleeping in my bed, and here she is!\" squeaked Baby Bear,"
        " pointing at her.\n\n"
        "Goldilocks woke up and saw the three bears.  She jumped out of the window.  She"
        " ran all the way home.\n\n"
        "And she never went there again.";

} // namespace

// Assigns every pointer of the struct. None has an initialiser, so none may be read before this
// has run. Widgets are created first, then named, then given their texts by retranslateUi, and
// slots are matched last.
void MainWindowForm::setupUi(QMainWindow *mainWindow)
{
    // A name the caller has already given the window is kept.
    if (mainWindow->objectName().isEmpty())
        mainWindow->setObjectName(QStringLiteral("MainWindow"));
    mainWindow->resize(613, 507);

    centralWidget = new QWidget(mainWindow);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    // Constructed on centralWidget, this becomes that widget's own layout. The two rows below are
    // made without a parent and get their owner from addLayout.
    verticalLayout = new QVBoxLayout(centralWidget);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    label = new QLabel(centralWidget);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout_2->addWidget(label);
    m_spinBox = new QSpinBox(centralWidget);
    m_spinBox->setObjectName(QStringLiteral("m_spinBox"));
    // The range has to be set before the value, because setValue clamps to the range in force. A
    // new QSpinBox spans 0 to 99, so a default of 1000, say, set first would be held at 99 and
    // stay there after the maximum was raised.
    m_spinBox->setMinimum(ModelLimits::MinimumSequenceLength);
    m_spinBox->setMaximum(ModelLimits::MaximumSequenceLength);
    m_spinBox->setValue(ModelLimits::DefaultSequenceLength);
    horizontalLayout_2->addWidget(m_spinBox);
    label_2 = new QLabel(centralWidget);
    label_2->setObjectName(QStringLiteral("label_2"));
    horizontalLayout_2->addWidget(label_2);
    m_lengthSpinBox = new QSpinBox(centralWidget);
    m_lengthSpinBox->setObjectName(QStringLiteral("m_lengthSpinBox"));
    m_lengthSpinBox->setMinimum(ModelLimits::MinimumOutputLength);
    m_lengthSpinBox->setMaximum(ModelLimits::MaximumOutputLength);
    // Applies to the arrows and keys only: any number within the range can still be typed.
    m_lengthSpinBox->setSingleStep(100);
    m_lengthSpinBox->setValue(ModelLimits::DefaultOutputLength);
    horizontalLayout_2->addWidget(m_lengthSpinBox);
    // Takes the row's spare width, which keeps the labels and spin boxes together at the left. A
    // spacer is no QObject, so it has no object name or parent; addItem hands it to the layout,
    // which deletes it.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);
    verticalLayout->addLayout(horizontalLayout_2);

    // The order of the addWidget calls is the order on screen: input, button, output. The two text
    // panes expand and share the width, while the button stays near its natural size.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_inTextEdit = new QPlainTextEdit(centralWidget);
    // Object names are used for lookup as well: the benchmark finds this pane, both spin boxes and
    // the button with findChild and these exact strings. After a rename, findChild would return
    // null there.
    m_inTextEdit->setObjectName(QStringLiteral("m_inTextEdit"));
    horizontalLayout->addWidget(m_inTextEdit);
    m_goButton = new QPushButton(centralWidget);
    m_goButton->setObjectName(QStringLiteral("m_goButton"));
    horizontalLayout->addWidget(m_goButton);
    m_outTextEdit = new QPlainTextEdit(centralWidget);
    m_outTextEdit->setObjectName(QStringLiteral("m_outTextEdit"));
    horizontalLayout->addWidget(m_outTextEdit);
    verticalLayout->addLayout(horizontalLayout);

    m_label = new QLabel(centralWidget);
    m_label->setObjectName(QStringLiteral("m_label"));
    verticalLayout->addWidget(m_label);

    // The window takes ownership of the central widget and, with it, of everything laid out
    // inside.
    mainWindow->setCentralWidget(centralWidget);
    menuBar = new QMenuBar(mainWindow);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    // Only a starting geometry: the main window's layout places the bar and fits it to the
    // window's width.
    menuBar->setGeometry(QRect(0, 0, 613, 17));
    mainWindow->setMenuBar(menuBar);
    mainToolBar = new QToolBar(mainWindow);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainWindow->addToolBar(Qt::TopToolBarArea, mainToolBar);
    statusBar = new QStatusBar(mainWindow);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    mainWindow->setStatusBar(statusBar);

    // Has to follow the creation of the widgets, since it dereferences the labels, the input pane
    // and the button.
    retranslateUi(mainWindow);

    // Matches slots named on_<object name>_<signal> to child objects, so it has to come after all
    // the names are set. MainWindow's onGoClicked does not have that form and is not connected by
    // this call.
    QMetaObject::connectSlotsByName(mainWindow);
}

// Sets contents as well as captions: a second call puts the sample back over whatever the input
// pane holds, and the opening hint back into m_label. Strings are looked up under the context
// "MainWindow", which translations have to use too; a string without a translation appears as
// written here.
void MainWindowForm::retranslateUi(QMainWindow *mainWindow)
{
    mainWindow->setWindowTitle(QCoreApplication::translate("MainWindow", "Natterly"));
    label->setText(QCoreApplication::translate("MainWindow", "Sequence length:"));
    label_2->setText(QCoreApplication::translate("MainWindow", "output chars:"));
    m_inTextEdit->setPlainText(QCoreApplication::translate("MainWindow", sampleText));
    m_goButton->setText(QCoreApplication::translate("MainWindow", "Go >"));
    // The hint quotes the button's caption, so the two texts, and their translations, have to
    // change together.
    m_label->setText(QCoreApplication::translate("MainWindow",
                                                 "Paste text into the left pane and press 'Go >'"));
}
