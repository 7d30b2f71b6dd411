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
#include "velmora/version.h"

namespace {

const char* const ProgramName = "Velmora";
const char* const Credits = "Velmora team";

template <class T>
T* Placed(QWidget* parent, const char* name, int left, int top)
{
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->move(left, top);
    return widget;
}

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
    const QString quoted = QStringLiteral("\"%1\"");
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

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    QFont boxFont(QStringLiteral("MS Sans Serif"));
    boxFont.setPixelSize(11);
    setFont(boxFont);
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    setPalette(black);
    setFixedSize(504, 372);

    Panel1 = Placed<QFrame>(this, "Panel1", 8, 0);
    Panel1->resize(488, 328);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    ProgramIcon = Placed<QLabel>(Panel1, "ProgramIcon", 8, 4);
    ProgramIcon->resize(64, 68);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(::ProgramIcon().pixmap(48, 48));

    const QString name = QString::fromLatin1(ProgramName);
    const QString credits = QString::fromLatin1(Credits);
    ProductName = Caption(Panel1, "ProductName", 88, 16, QStringLiteral("Product Name: ") + name);
    Version = Caption(Panel1, "Version", 88, 32,
                      QStringLiteral("Version %1, December 2026").arg(QLatin1String(VELMORA_RELEASE)));
    Copyright = Caption(Panel1, "Copyright", 88, 56,
                        QStringLiteral("Copyright (c) 2026 ") + credits + QStringLiteral(". All rights reserved."));
    Comments = Placed<QLabel>(Panel1, "Comments", 88, 80);
    Comments->resize(342, 26);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Comments->setText(QStringLiteral("Made within a research project on the economic consequences of the "
                                     "HIV epidemic in Russia."));
    Label1 = Caption(Panel1, "Label1", 16, 120,
                     QStringLiteral("Design and development of the simulation model: ") + credits);
    Label2 = Caption(Panel1, "Label2", 16, 136, QStringLiteral("Programming: ") + credits);

    // The scroll box sits on the bottom of Panel1, inside its one-pixel bevel.
    // Memo1 starts 56 pixels above the scrolled area, so its four empty lines are
    // out of reach and the text begins at the top of the visible part.
    ScrollBox1 = Placed<QScrollArea>(Panel1, "ScrollBox1", 1, 152);
    ScrollBox1->resize(486, 175);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->verticalScrollBar()->setTracking(true);
    auto* range = new QWidget;
    range->setObjectName(QStringLiteral("ScrollBox1Range"));
    range->resize(486 - ScrollBox1->verticalScrollBar()->sizeHint().width(), 1784 - 56);
    Memo1 = new QPlainTextEdit(range);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, -56, 472, 1784);
    Memo1->setReadOnly(true);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setPlainText(MemoLines().join(QLatin1Char('\n')));
    ScrollBox1->setWidget(range);

    OKButton = Placed<QPushButton>(this, "OKButton", 224, 332);
    OKButton->resize(64, 32);
    OKButton->setText(QStringLiteral("OK"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    OKButton->setFocus();
}

void TAboutBox::showEvent(QShowEvent* event)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    OKButton->setFocus();
    QDialog::showEvent(event);
}
