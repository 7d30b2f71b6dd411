#pragma once
// File-dialog double: answers from a script instead of showing a dialog,
// records every request, and installs itself for the lifetime of the object.
#include <QFileInfo>
#include <QString>
#include <deque>
#include <utility>
#include <vector>

#include "platform/seams.h"

class TScriptedDialogs final : public TFileDialogSeam {
public:
    enum class TKind { Open, Save };
    struct TAsked {
        TKind Kind;
        TRequest Request;
    };

    TScriptedDialogs() = default;
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    // The next answer, as the user would type or pick it; an empty string cancels.
    // With no answer left the dialog is cancelled.
    // filter: the one the user chooses (empty: the dialog's first, as it opens).
    void Answer(const QString& fileName, const QString& filter = {}) { answers_.push_back({fileName, filter}); }

    QString OpenFileName(QWidget*, const TRequest& request) override { return Next(TKind::Open, request); }
    QString SaveFileName(QWidget*, const TRequest& request) override
    {
        return WithDefaultSuffix(Next(TKind::Save, request), request.DefaultSuffix);
    }

    // What QFileDialog does with its default suffix: a typed name whose file
    // part has no dot gets "." and the suffix.
    static QString WithDefaultSuffix(const QString& fileName, const QString& suffix)
    {
        if (fileName.isEmpty() || suffix.isEmpty() || QFileInfo(fileName).fileName().contains(QLatin1Char('.')))
            return fileName;
        return fileName + QLatin1Char('.') + suffix;
    }

    std::vector<TAsked> Asked;

private:
    QString Next(TKind kind, const TRequest& request)
    {
        Asked.push_back({kind, request});
        if (answers_.empty())
            return QString();
        const auto [answer, filter] = answers_.front();
        answers_.pop_front();
        if (request.ChosenFilter && !answer.isEmpty())
            *request.ChosenFilter = filter.isEmpty() ? request.Filter.section(QStringLiteral(";;"), 0, 0) : filter;
        return answer;
    }

    std::deque<std::pair<QString, QString>> answers_;
    TSeamReplacement<TFileDialogSeam> installed_{*this};
};
