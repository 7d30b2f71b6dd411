#pragma once
// Scenario files (".hiv"): the recent-entries lists of the user boxes
// ComboBox3 ... ComboBox12, each after its key line "ComboBox_3" ... "ComboBox_12",
// every line ending with CR LF. The functions here work on plain lists, so they
// are usable without any window.
//
// Text is written in Windows-1251 (through the ICU converter Qt ships with); a
// Qt without that converter writes and reads Latin-1 instead, which is the same
// for the accepted entries: they are numbers.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

inline constexpr int FirstScenarioBox = 3;
inline constexpr int LastScenarioBox = 12;
inline constexpr int ScenarioBoxCount = LastScenarioBox - FirstScenarioBox + 1;

// The lists top-down; element 0 belongs to ComboBox3, element 9 to ComboBox12.
using TScenarioLists = std::array<QStringList, ScenarioBoxCount>;

// The folder part of a caption: everything up to and including the last path
// delimiter; empty when there is none (the caption of a never saved window).
QString CaptionFolder(const QString& caption);
// A window that was never saved: its caption begins with "Untitled".
bool IsUntitledCaption(const QString& caption);

// "ComboBox_" followed by n.
QString ScenarioKey(int n);

// The lines of the file: each key line followed by its list.
QStringList ScenarioFileLines(const TScenarioLists& lists);
// The bytes of the file: the lines, each ending with CR LF.
QByteArray EncodeScenarioFile(const TScenarioLists& lists);

// Decodes the bytes and splits them into lines. CR LF, a lone CR and a lone LF
// each end a line; a line end after the last line adds no empty line; the text
// stops at the first zero byte.
QStringList SplitScenarioText(const QByteArray& bytes);

struct TScenarioReading {
    TScenarioLists Lists;
    QString Problem; // empty when the file is a scenario file; else what is wrong
    bool Ok() const { return Problem.isEmpty(); }
};

// Reads a scenario file's bytes. Every key must be there once, in the order
// 3 ... 12 (letter case does not matter); lines above the first key are ignored.
// When that does not hold, Problem says what is wrong and the lists stay empty.
TScenarioReading ReadScenarioFile(const QByteArray& bytes);

// Writes the file whole and atomically: on failure an existing file is left as
// it was and errorText receives the reason.
bool WriteScenarioFile(const QString& fileName, const TScenarioLists& lists, QString* errorText = nullptr);
