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

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Each control has its name in the system (Panel1, OKButton, ...) as its
    // object name, by which tests find it.
    QFrame* panel1_;
    QLabel* programIcon_;
    QLabel* productName_;
    QLabel* version_;
    QLabel* copyright_;
    QLabel* comments_;
    QLabel* label1_;
    QLabel* label2_;
    QScrollArea* scrollBox1_;
    QPlainTextEdit* memo1_;
    QPushButton* okButton_;
};
