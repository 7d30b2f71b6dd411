#pragma once
// Date double: "today" is whatever the test says, for the lifetime of the object.
#include <QDate>

#include "app/seams.h"

class TFixedDate final : public TDateSeam {
public:
    explicit TFixedDate(QDate today) : today_(today) { SetDates(this); }
    ~TFixedDate() override { SetDates(nullptr); }
    TFixedDate(const TFixedDate&) = delete;
    TFixedDate& operator=(const TFixedDate&) = delete;

    void Set(QDate today) { today_ = today; }
    QDate Today() const override { return today_; }

private:
    QDate today_;
};
