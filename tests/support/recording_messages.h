#pragma once
// Message-box double: records every message and question instead of showing
// it, answers each question as told, and installs itself for the lifetime of
// the object.
#include <QString>
#include <vector>

#include "platform/seams.h"

class TRecordingMessages final : public TMessageSeam {
public:
    struct TShown {
        QString Caption;
        QString Text;
        TKind Kind;
    };
    void ShowMessage(QWidget*, const QString& caption, const QString& text, TKind kind) override
    {
        Shown.push_back({caption, text, kind});
    }
    // A question is recorded apart from the messages and answered with Answer.
    bool Ask(QWidget*, const QString& caption, const QString& question) override
    {
        Asked.push_back({caption, question, TKind::Information});
        return Answer;
    }
    std::vector<QString> Texts() const
    {
        std::vector<QString> texts;
        for (const auto& s : Shown)
            texts.push_back(s.Text);
        return texts;
    }

    std::vector<TShown> Shown;
    std::vector<TShown> Asked;
    bool Answer = true; // Yes

private:
    TSeamReplacement<TMessageSeam> installed_{*this};
};
