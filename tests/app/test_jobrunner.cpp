// The one runner of long work: a job's end (its result, its failure or its
// cancellation) reaches the owner once, on this thread, and never after the
// owner has gone; Cancel from the progress dialog's button and from a
// dialog's own button; the progress it shows. The work is held back by the
// background seam's double, so every case runs in a set order.
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/jobrunner.h"
#include "support/held_background.h"

namespace {

// Counts to input.Items, telling the progress after each, and stops early
// when the progress says so; gives the items counted.
struct TCountInput {
    std::uint64_t Items = 4;
    bool Throw = false;
};
int Count(const TCountInput& input, const TParallelControl& control)
{
    if (input.Throw)
        throw std::runtime_error("The count went wrong.");
    int counted = 0;
    for (std::uint64_t item = 1; item <= input.Items; ++item) {
        ++counted;
        if (!control.Progress(item, input.Items))
            break;
    }
    return counted;
}

class JobRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { background.AtOnce = false; }

    // Starts a count whose end is recorded in ends.
    bool StartCount(TJobRunner& runner, TCountInput input = {})
    {
        return runner.Start(QStringLiteral("Счёт..."), input, &Count,
                            [this](TJobEnd<int> end) { ends.push_back(std::move(end)); });
    }

    THeldBackground background;
    std::vector<TJobEnd<int>> ends;
};

TEST_F(JobRunnerTest, TheResultComesBackOnceAfterTheWork)
{
    QWidget owner;
    TJobRunner runner(owner);
    ASSERT_TRUE(StartCount(runner, {7}));
    EXPECT_TRUE(runner.Running());
    EXPECT_TRUE(ends.empty()) << "nothing before the work has run";
    EXPECT_FALSE(StartCount(runner)) << "one job at a time";
    background.RunPending();
    EXPECT_EQ(background.Started, 1);
    EXPECT_FALSE(runner.Running());
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_TRUE(ends[0].Result.has_value());
    EXPECT_EQ(*ends[0].Result, 7);
    EXPECT_FALSE(ends[0].Cancelled);
    EXPECT_TRUE(ends[0].Failure.isEmpty());
    EXPECT_EQ(runner.ProgressDialog(), nullptr) << "the progress dialog goes with the job";
    EXPECT_TRUE(StartCount(runner)) << "the next job may start";
}

TEST_F(JobRunnerTest, WhatTheWorkThrowsComesBackAsItsFailure)
{
    QWidget owner;
    TJobRunner runner(owner);
    StartCount(runner, {4, true});
    background.RunPending();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].Result.has_value());
    EXPECT_FALSE(ends[0].Cancelled);
    EXPECT_EQ(ends[0].Failure, QStringLiteral("The count went wrong."));
}

// The progress dialog is the runner's: it waits before it shows, and its
// Cancel button stops the job, whose result is then dropped.
TEST_F(JobRunnerTest, TheProgressDialogsCancelButtonCancelsTheJob)
{
    QWidget owner;
    owner.show();
    TJobRunner runner(owner);
    StartCount(runner, {1000});
    QProgressDialog* dialog = runner.ProgressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->minimumDuration(), TJobRunner::ProgressDelayMs);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Счёт..."));
    dialog->show(); // as it does once the delay has passed
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Отмена"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(runner.Running()) << "the job ends once its work has seen the Cancel";
    background.RunPending();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].Cancelled);
    EXPECT_FALSE(ends[0].Result.has_value());
    EXPECT_EQ(runner.ProgressDialog(), nullptr);
}

// A dialog with its own bar and Cancel button hands them to the runner: no
// progress dialog then, the bar follows the work and Cancel is enabled only
// while a job runs.
TEST_F(JobRunnerTest, ADialogsOwnBarAndCancelButtonServeInstead)
{
    QWidget owner;
    auto* bar = new QProgressBar(&owner);
    bar->setRange(0, 200);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), &owner);
    owner.show();
    TJobRunner runner(owner);
    runner.ShowProgressIn(*bar, *cancel);
    EXPECT_FALSE(cancel->isEnabled());

    // Work that tells half its items done: the bar shows the half until the end.
    int halfway = -1;
    runner.Start(
        QString(), TCountInput{10},
        [&](const TCountInput& input, const TParallelControl& control) {
            control.Progress(5, input.Items);
            halfway = bar->value();
            return 5;
        },
        [this](TJobEnd<int> end) { ends.push_back(std::move(end)); });
    EXPECT_EQ(runner.ProgressDialog(), nullptr);
    EXPECT_TRUE(cancel->isEnabled());
    background.RunPending();
    EXPECT_EQ(halfway, 100);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(*ends[0].Result, 5);
    EXPECT_EQ(bar->value(), 200) << "a finished job fills the bar";
    EXPECT_FALSE(cancel->isEnabled());

    StartCount(runner, {1000});
    QTest::mouseClick(cancel, Qt::LeftButton);
    background.RunPending();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[1].Cancelled);
    EXPECT_EQ(bar->value(), 0) << "a cancelled job leaves the bar empty";
    EXPECT_FALSE(cancel->isEnabled());
}

TEST_F(JobRunnerTest, NothingReachesAnOwnerThatHasGone)
{
    auto owner = std::make_unique<QWidget>();
    auto* runner = new TJobRunner(*owner);
    StartCount(*runner);
    owner.reset(); // the runner goes with it
    background.RunPending();
    EXPECT_TRUE(ends.empty());
}

// The job's end may close the owner; the runner goes with it quietly.
TEST_F(JobRunnerTest, TheEndMayDeleteTheOwner)
{
    background.AtOnce = true;
    auto* owner = new QWidget;
    auto* runner = new TJobRunner(*owner);
    bool ended = false;
    runner->Start(QString(), TCountInput{}, &Count, [&](TJobEnd<int>) {
        ended = true;
        delete owner;
    });
    EXPECT_TRUE(ended);
}

} // namespace
