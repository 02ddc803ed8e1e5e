#pragma once
// Scripted dialogs and message boxes for the file flows: they answer from a script and record what they
// were asked, as the person at the window would answer.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/Localizer.h"
#include "shell/canvas/CanvasServices.h"

namespace ormolite::shell::testing {

// Answers the dialogs from a script and records what each was asked with. A save dialog with no answer
// left takes `nextSave` when it is set, else it is cancelled, as is an open dialog. `during` runs inside
// the next dialog, as the window's messages would while it is open.
class ScriptedDialogs final : public ICanvasDialogs {
public:
    struct Asked {
        bool save = false;
        bool many = false;
        std::vector<FileFilter> filters;
        std::string suggested, extension;
        std::string folder;  // the folder the save dialog opens in; empty for the system's choice
    };
    std::deque<std::vector<std::string>> opens;
    std::deque<std::optional<std::string>> saves;
    std::function<std::optional<std::string>()> nextSave;
    std::vector<Asked> asked;
    std::function<void()> during;

    std::vector<std::string> ChooseFilesToOpen(const std::string&, const std::vector<FileFilter>& filters,
                                               bool many) override {
        asked.push_back({false, many, filters, {}, {}, {}});
        Run();
        if (opens.empty()) return {};
        std::vector<std::string> answer = opens.front();
        opens.pop_front();
        return answer;
    }
    std::optional<std::string> ChooseFileToSave(const std::string&, const std::vector<FileFilter>& filters,
                                                const std::string& suggested, const std::string& extension,
                                                const std::string& folder) override {
        asked.push_back({true, false, filters, suggested, extension, folder});
        Run();
        if (saves.empty()) return nextSave ? nextSave() : std::nullopt;
        std::optional<std::string> answer = saves.front();
        saves.pop_front();
        return answer;
    }

private:
    void Run() {
        if (during) std::exchange(during, nullptr)();
    }
};

// Answers the questions from a script; with none left, `otherwise` (Cancel unless set). A question past
// the hundredth fails the test and is cancelled: a pass that never ends would otherwise hang it.
class ScriptedMessages final : public ICanvasMessages {
public:
    struct Shown {
        std::string title, text;
        MessageIcon icon;
    };
    std::vector<Shown> shown;
    std::vector<std::string> questions;
    std::deque<MessageAnswer> answers;
    MessageAnswer otherwise = MessageAnswer::Cancel;
    // Runs at each question, before it is answered: for what the window shows then.
    std::function<void()> onAsk;

    void Inform(const std::string& title, const std::string& text, MessageIcon icon) override {
        shown.push_back({title, text, icon});
    }
    MessageAnswer Ask(const std::string& title, const std::string& text) override {
        EXPECT_EQ(title, Localizer::Text(TextKey::AppTitle));
        questions.push_back(text);
        if (questions.size() > 100) {
            ADD_FAILURE() << "more than 100 questions: " << text;
            return MessageAnswer::Cancel;
        }
        if (onAsk) onAsk();
        if (answers.empty()) return otherwise;
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace ormolite::shell::testing
