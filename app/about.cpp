/*
 * Builds the fixed-size About dialog: a sunken panel with the program icon, captions for name,
 * version, rights and credits, and a scrolled read-only memo filled from MemoLines, with an OK
 * button below the panel. Every control is placed at absolute pixel positions rather than through
 * layouts, and each gets an object name by which it can be found. Each time the dialog is shown,
 * it centres itself on the primary screen and gives OK the focus again.
 */
#include "app/about.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "app/icons.h"
#include "charts/chartpaint.h"
#include "platform/caption.h"
#include "velmora/version.h"

namespace {

// The one credits string feeds three captions below: the rights line and both credit labels, so
// changing it changes all three.
const char* const Credits = "Velmora team";

// The new widget is owned by parent and deleted with it; only its name and top-left corner are
// set, so the caller sizes it.
template <class T>
T* Placed(QWidget* parent, const char* name, int left, int top)
{
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->move(left, top);
    return widget;
}

// adjustSize makes the label's width follow its text rather than a fixed number, so longer
// captions are not clipped.
QLabel* Caption(QWidget* parent, const char* name, int left, int top, const QString& text)
{
    auto* label = Placed<QLabel>(parent, name, left, top);
    label->setText(text);
    label->adjustSize();
    return label;
}

} // namespace

QStringList TAboutBox::MemoLines()
{
    // Wraps a name in double quotes; used for the menu, button and field names the guide refers
    // to.
    const QString quoted = QStringLiteral("\"%1\"");
    // The list holds 25 entries; the four leading blanks are the ones hidden by the memo's
    // negative offset below, so their count and that offset go together.
    return {
        QString(),
        QString(),
        QString(),
        QString(),
        QStringLiteral("Программа прогнозирует распространение ВИЧ среди наркоманов и ненаркоманов"),
        QStringLiteral("и его последствия для здравоохранения и экономики России."),
        QString(),
        QStringLiteral("Для начала работы, нажмите "),
        QStringLiteral("ФАЙЛ--> Новый"),
        QString(),
        QStringLiteral("Выберите интересующий вас сценарий (БАЗИСНЫЙ,"),
        QStringLiteral("ОПТИМЕСТИЧЕСКИЙ, ПЕССИМИСТИЧЕСКИЙ) и нажмите "),
        quoted.arg(QStringLiteral("ДИАГРАММЫ")),
        QString(),
        QStringLiteral("Временной интервал прогноза задается в поле"),
        quoted.arg(QStringLiteral("ПЕРИОД ПРОГНОЗА")),
        QString(),
        QStringLiteral("Для изменения параметров, конструирования своего собственного "),
        QStringLiteral("сценария или сравнения его с изначально заложенными, выберите"),
        quoted.arg(QStringLiteral("ОПРЕДЕЛЯЕМЫЙ ПОЛЬЗОВАТЕЛЕМ")),
        QStringLiteral("сценарий и заполните необходимые поля значений параметров "),
        QStringLiteral("модели в левой части экрана в зоне прокрутки."),
        QString(),
        QStringLiteral("Затем нажмите "),
        quoted.arg(QStringLiteral("ДИАГРАММЫ")),
    };
}

// The fixed-size hint together with setFixedSize keeps the window from being resized by the user.
TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    QFont boxFont(QStringLiteral("MS Sans Serif"));
    boxFont.setPixelSize(SansSerifPixelSize(11));
    // Every text of the box is fixed and the face has all its letters, so Qt
    // need not gather a list of other fonts to take missing letters from
    // (a font-configuration search per script, about a millisecond each).
    boxFont.setStyleStrategy(QFont::NoFontMerging);
    setFont(boxFont);
    // A copy of the current palette with only WindowText changed, so every caption draws in black
    // whatever the style's default.
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    setPalette(black);
    // 504 x 372 fits the parts: the panel spans x 8 to 496 (488 wide) and y 0 to 328, and OK at y
    // 332 with height 32 ends at 364, leaving 8 pixels below.
    setFixedSize(504, 372);

    panel1_ = Placed<QFrame>(this, "Panel1", 8, 0);
    panel1_->resize(488, 328);
    panel1_->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    programIcon_ = Placed<QLabel>(panel1_, "ProgramIcon", 8, 4);
    programIcon_->resize(64, 68);
    programIcon_->setScaledContents(true);
    // A 48 x 48 pixmap stretched by setScaledContents to fill the 64 x 68 label.
    programIcon_->setPixmap(::ProgramIcon().pixmap(48, 48));

    const QString name = QString::fromLatin1(ProgramName);
    const QString credits = QString::fromLatin1(Credits);
    productName_ = Caption(panel1_, "ProductName", 88, 16, QStringLiteral("Product Name: ") + name);
    version_ = Caption(panel1_, "Version", 88, 32,
                       QStringLiteral("Version %1, December 2026").arg(QLatin1String(VELMORA_RELEASE)));
    copyright_ = Caption(panel1_, "Copyright", 88, 56,
                         QStringLiteral("Copyright (c) 2026 ") + credits + QStringLiteral(". All rights reserved."));
    comments_ = Placed<QLabel>(panel1_, "Comments", 88, 80);
    comments_->resize(342, 26);
    comments_->setWordWrap(true);
    comments_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    comments_->setText(QStringLiteral("Made within a research project on the economic consequences of the "
                                      "HIV epidemic in Russia."));
    label1_ = Caption(panel1_, "Label1", 16, 120,
                      QStringLiteral("Design and development of the simulation model: ") + credits);
    label2_ = Caption(panel1_, "Label2", 16, 136, QStringLiteral("Programming: ") + credits);

    // The scroll box sits on the bottom of Panel1, inside its one-pixel bevel.
    // Memo1 starts 56 pixels above the scrolled area, so its four empty lines are
    // out of reach and the text begins at the top of the visible part.
    scrollBox1_ = Placed<QScrollArea>(panel1_, "ScrollBox1", 1, 152);
    // 486 is the panel's 488 minus its bevel pixel on each side; 152 + 175 = 327 stops one pixel
    // above the panel's bottom edge at 328.
    scrollBox1_->resize(486, 175);
    scrollBox1_->setFrameShape(QFrame::NoFrame);
    scrollBox1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollBox1_->verticalScrollBar()->setTracking(true);
    // Created without a parent; setWidget below reparents it into the scroll area, which then owns
    // it.
    auto* range = new QWidget;
    range->setObjectName(QStringLiteral("ScrollBox1Range"));
    // Narrowed by the vertical bar's width so no horizontal scrolling is needed; the height 1784 -
    // 56 = 1728 is the memo's part below its hidden top, so scrolling ends exactly at the memo's
    // bottom.
    range->resize(486 - scrollBox1_->verticalScrollBar()->sizeHint().width(), 1784 - 56);
    memo1_ = new QPlainTextEdit(range);
    memo1_->setObjectName(QStringLiteral("Memo1"));
    // The memo's own scroll bars are off, so only the outer scroll area moves it.
    memo1_->setGeometry(8, -56, 472, 1784);
    memo1_->setReadOnly(true);
    memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo1_->setPlainText(MemoLines().join(QLatin1Char('\n')));
    scrollBox1_->setWidget(range);

    okButton_ = Placed<QPushButton>(this, "OKButton", 224, 332);
    okButton_->resize(64, 32);
    okButton_->setText(QStringLiteral("OK"));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    okButton_->setFocus();
}

void TAboutBox::showEvent(QShowEvent* event)
{
    // With no primary screen the dialog keeps whatever position it had.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    okButton_->setFocus();
    QDialog::showEvent(event);
}
