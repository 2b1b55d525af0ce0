#pragma once

#include "seam.h"

#include <QString>
#include <optional>

// Every message box of the program goes through here, so that tests can answer them.
class Prompts : public Seam<Prompts> {
public:
    enum class Icon { None, Information, Exclamation, Error, Question };

    virtual ~Prompts() = default;
    // A message with an OK button. A "\r" in the text is a line break. `details`, when
    // there are any, are offered under the box's details button.
    virtual void message(const QString &caption, const QString &text, Icon icon, const QString &details = {}) = 0;
    // A question with Yes and No and the question icon; true on Yes. Enter answers
    // `preselected`: No where Yes would do what cannot be undone. `details` as for a message.
    enum class Answer { Yes, No };
    virtual bool question(const QString &caption, const QString &text, Answer preselected = Answer::Yes,
                          const QString &details = {}) = 0;
    // Whether changes not yet saved are to be saved, with 保存, 放弃 and 取消 (which leaves
    // everything as it was, and is what Escape answers); Enter answers 保存.
    enum class Choice { Save, Discard, Cancel };
    virtual Choice saveChanges(const QString &caption, const QString &text) = 0;
    // A line of text asked for, with OK and Cancel; none when cancelled.
    virtual std::optional<QString> textInput(const QString &caption, const QString &text) = 0;

    static Prompts &standard();   // the message boxes
};
