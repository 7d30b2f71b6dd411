#include "app/seams.h"

#include <QFileDialog>

namespace {

class TClockDate final : public TDateSeam {
public:
    QDate Today() const override { return QDate::currentDate(); }
};

class TQtFileDialogs final : public TFileDialogSeam {
public:
    QString OpenFileName(QWidget* parent, const TRequest& request) override
    {
        return Run(parent, request, QFileDialog::AcceptOpen);
    }
    QString SaveFileName(QWidget* parent, const TRequest& request) override
    {
        return Run(parent, request, QFileDialog::AcceptSave);
    }

private:
    static QString Run(QWidget* parent, const TRequest& request, QFileDialog::AcceptMode mode)
    {
        QFileDialog dialog(parent, request.Title, request.InitialFolder, request.Filter);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (mode == QFileDialog::AcceptSave)
            dialog.setOption(QFileDialog::DontConfirmOverwrite); // an existing file is replaced without a question
        dialog.setDefaultSuffix(request.DefaultSuffix);
        if (!request.FileName.isEmpty())
            dialog.selectFile(request.FileName);
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        const QStringList files = dialog.selectedFiles();
        return files.isEmpty() ? QString() : files.first();
    }
};

TClockDate clockDate;
TDateSeam* currentDates = &clockDate;
TQtFileDialogs qtFileDialogs;
TFileDialogSeam* currentFileDialogs = &qtFileDialogs;

} // namespace

TDateSeam& Dates() { return *currentDates; }
void SetDates(TDateSeam* seam) { currentDates = seam ? seam : &clockDate; }

TFileDialogSeam& FileDialogs() { return *currentFileDialogs; }
void SetFileDialogs(TFileDialogSeam* seam) { currentFileDialogs = seam ? seam : &qtFileDialogs; }
