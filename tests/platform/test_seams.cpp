// The one replacement mechanism of the seams: a replacement answers while it
// lives, and the seam it replaced comes back when it goes, also when
// replacements are nested; and the atomic writer replaces a file whole, or
// says why it cannot and leaves everything as it was.
#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <gtest/gtest.h>

#include "platform/atomicfile.h"
#include "platform/caption.h"
#include "platform/seams.h"
#include "support/fixed_date.h"
#include "support/recording_messages.h"
#include "support/recording_modals.h"
#include "support/tempdir.h"

namespace {

TEST(Seams, NestedReplacementsGiveBackTheOneBefore)
{
    TDateSeam* real = &Dates();
    {
        TFixedDate outer(QDate(2002, 11, 15));
        EXPECT_EQ(Dates().Today(), QDate(2002, 11, 15));
        {
            TFixedDate inner(QDate(1999, 1, 31));
            EXPECT_EQ(Dates().Today(), QDate(1999, 1, 31));
        }
        EXPECT_EQ(Dates().Today(), QDate(2002, 11, 15));
    }
    EXPECT_EQ(&Dates(), real);
}

TEST(Seams, EachSeamIsReplacedOnItsOwn)
{
    TMessageSeam* realMessages = &Messages();
    TRecordingModals modals;
    EXPECT_EQ(&Messages(), realMessages); // replacing the modal runner leaves the message box
    QDialog dialog;
    Modals().RunModal(dialog); // recorded, never shown
    ASSERT_EQ(modals.Shown.size(), 1u);
    EXPECT_EQ(modals.Shown[0], &dialog);
    {
        TRecordingMessages messages;
        Messages().ShowMessage(nullptr, ProgramCaption(), QStringLiteral("text"), TMessageSeam::TKind::Warning);
        ASSERT_EQ(messages.Shown.size(), 1u);
        EXPECT_EQ(messages.Shown[0].Caption, QStringLiteral("Velmora"));
    }
    EXPECT_EQ(&Messages(), realMessages);
}

TEST(AtomicFile, ReplacesAFileAndSaysWhyWhenItCannot)
{
    TTempDir dir;
    const QString name = QString::fromStdString(dir.Write("old.hiv", "old bytes"));
    QString error;
    ASSERT_TRUE(SaveFileAtomically(name, QByteArray("new bytes"), error)) << error.toStdString();
    EXPECT_EQ(dir.Read("old.hiv"), "new bytes");
    // A folder that does not exist: nothing can be written, the reason is given.
    const QString missing = QString::fromStdString((dir.Path() / "no such folder" / "f.hiv").string());
    EXPECT_FALSE(SaveFileAtomically(missing, QByteArray("x"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(dir.Read("old.hiv"), "new bytes");
}

} // namespace
