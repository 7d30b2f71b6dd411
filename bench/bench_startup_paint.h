#pragma once
// Shared by the start-up programs: ends the event loop once each of the
// named top-level windows has been painted at least once, then prints the
// process's peak resident set size.
#include <QApplication>
#include <QEvent>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

class TFirstPaintQuit final : public QObject {
public:
    // The windows by their object names: they need not exist yet, so the
    // program can build its own windows as it always does.
    explicit TFirstPaintQuit(std::vector<QString> windowNames)
        : windowNames_(std::move(windowNames)), painted_(windowNames_.size(), false)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const QString window = static_cast<QWidget*>(watched)->window()->objectName();
        bool all = true;
        for (std::size_t i = 0; i < windowNames_.size(); ++i) {
            if (windowNames_[i] == window)
                painted_[i] = true;
            all = all && painted_[i];
        }
        if (all && !quitting_) {
            quitting_ = true;
            // The paint under way finishes first.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        }
        return false;
    }

private:
    std::vector<QString> windowNames_;
    std::vector<bool> painted_;
    bool quitting_ = false;
};

// Peak resident set size in kilobytes, printed for the timing script.
inline void PrintPeakMemory(const char* program)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s: peak RSS %ld kB\n", program, usage.ru_maxrss);
}

// What both yardsticks do once their main window is built: a second top-level
// window where the chart window stands, both shown, the event loop until both
// are painted, then the peak memory.
inline int RunBesideSecondWindow(QApplication& app, QWidget& main, const char* program)
{
    main.setObjectName(QStringLiteral("MainWindow"));
    QWidget second;
    second.setObjectName(QStringLiteral("SecondWindow"));
    second.setGeometry(184, 119, 620, 461);
    TFirstPaintQuit quit({main.objectName(), second.objectName()});
    second.show();
    main.show();
    const int status = app.exec();
    PrintPeakMemory(program);
    return status;
}
