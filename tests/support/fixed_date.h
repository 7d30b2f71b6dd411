#pragma once
// Date double: "today" is whatever the test says, for the lifetime of the object.
#include <QDate>

#include "platform/seams.h"

class TFixedDate final : public TDateSeam {
public:
    explicit TFixedDate(QDate today) : today_(today) { }
    TFixedDate(const TFixedDate&) = delete;
    TFixedDate& operator=(const TFixedDate&) = delete;

    void Set(QDate today) { today_ = today; }
    QDate Today() const override { return today_; }

private:
    QDate today_;
    TSeamReplacement<TDateSeam> installed_{*this};
};
