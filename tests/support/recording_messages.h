#pragma once
// Message-box double: records every message instead of showing it, and
// installs itself for the lifetime of the object.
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
    std::vector<QString> Texts() const
    {
        std::vector<QString> texts;
        for (const auto& s : Shown)
            texts.push_back(s.Text);
        return texts;
    }

    std::vector<TShown> Shown;

private:
    TSeamReplacement<TMessageSeam> installed_{*this};
};
