#pragma once
// TPaintBox: a plain drawing surface with a paint handler and a click handler.
// It never takes the input focus, so a click on a chart leaves the focus where
// it was; without a paint handler it draws nothing (its parent shows through).
#include <QWidget>
#include <functional>

class QPainter;

class TPaintBox : public QWidget {
    Q_OBJECT
public:
    // Runs while the box paints; Canvas() is the painter on the box meanwhile.
    using TPaintHandler = std::function<void(QObject* sender)>;
    using TClickHandler = std::function<void(QObject* sender)>;

    explicit TPaintBox(QWidget* parent = nullptr);

    void SetPaintHandler(TPaintHandler handler);
    bool HasPaintHandler() const { return static_cast<bool>(paintHandler_); }
    void SetClickHandler(TClickHandler handler);

    // The painter on this box while its paint handler runs, otherwise nullptr.
    QPainter* Canvas() const { return canvas_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TPaintHandler paintHandler_;
    TClickHandler clickHandler_;
    QPainter* canvas_ = nullptr;
    bool pressed_ = false; // the left button went down on this box
};
