#pragma once
// Shared by the start-up programs: ends the event loop once each of the
// given top-level windows has been painted at least once, then prints the
// process's peak resident set size.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

class TFirstPaintQuit final : public QObject {
public:
    explicit TFirstPaintQuit(std::vector<QWidget*> windows)
        : windows_(std::move(windows)), painted_(windows_.size(), false)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        bool all = true;
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            if (windows_[i] == window)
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
    std::vector<QWidget*> windows_;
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
    QWidget second;
    second.setGeometry(184, 119, 620, 461);
    TFirstPaintQuit quit({&main, &second});
    second.show();
    main.show();
    const int status = app.exec();
    PrintPeakMemory(program);
    return status;
}
