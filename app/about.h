#pragma once
// The About box (TAboutBox): product name, version, rights, credits and a short
// guide to using the program in Memo1. It has no behaviour of its own.
#include <QDialog>
#include <QStringList>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // The 25 lines of Memo1, top to bottom.
    static QStringList MemoLines();

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QLabel* Label1;
    QLabel* Label2;
    QScrollArea* ScrollBox1;
    QPlainTextEdit* Memo1;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* event) override;
};
