#pragma once

#include <QString>
#include <functional>

// The changes held in 商品资料 until they are saved are never lost unasked: before its view
// is read anew (a search, an import) or the window closes, the operator says whether to
// save them, drop them or go back to them (保存, 放弃, 取消). 全部删除 asks its own
// question, and takes the changed goods with the others.
class HeldChanges {
public:
    // What is about to happen to the view; the question names it.
    enum class Before { Closing, Searching, Importing };

    // Says once a save has ended whether the changes are held no more: written, or dropped
    // after all as the operator said. When not, they are held as before.
    using Done = std::function<void(bool settled)>;
    // Writes the held changes, at once or later (a chain's server answers in its own time).
    // A save that fails at once throws, and does not call `done`.
    using Save = std::function<void(Before before, Done done)>;

    HeldChanges(std::function<bool()> held, Save save, std::function<void()> drop);

    // Runs `go` once no change is held: at once when none is, after dropping them on 放弃,
    // once they are written on 保存. On 取消, or a save that wrote nothing, runs `stay`: the
    // operator is back where they were, with their changes. An error (finding whether
    // changes are held, a save that fails at once) runs `stay` too, and is thrown on.
    void settle(Before before, const std::function<void()> &go, const std::function<void()> &stay = {});

    static QString question(Before before);

private:
    std::function<bool()> m_held;
    Save m_save;
    std::function<void()> m_drop;
};
