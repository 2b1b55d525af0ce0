/*
 * Asks the operator what to do with held catalogue changes before an action, then runs `go` or
 * `stay` accordingly. m_held decides whether to ask at all. m_save may finish later through its
 * Done callback, and m_drop discards the changes.
 */
#include "heldchanges.h"

#include "prompts.h"

#include <memory>

HeldChanges::HeldChanges(std::function<bool()> held, Save save, std::function<void()> drop)
    : m_held(std::move(held)), m_save(std::move(save)), m_drop(std::move(drop))
{
}

void HeldChanges::settle(Before before, const std::function<void()> &go, const std::function<void()> &stay)
{
    // `stay` is optional, so it is wrapped once to spare a check at each call.
    const auto stayed = [stay] {
        if (stay)
            stay();
    };
    bool held = false;
    try {
        held = m_held();
    } catch (...) {
        // The operator goes back before the error is thrown on.
        stayed();
        throw;
    }
    if (!held) {
        go();
        return;
    }
    switch (Prompts::current().saveChanges(QStringLiteral("信息"), question(before))) {
    case Prompts::Choice::Cancel:
        stayed();
        return;
    case Prompts::Choice::Discard:
        m_drop();
        go();
        return;
    case Prompts::Choice::Save:
        break;
    }
    // Once the save has said how it ended, what follows is no longer the save's: an error
    // of `go` leaves nothing to go back to.
    const auto ended = std::make_shared<bool>(false);
    try {
        m_save(before, [go, stayed, ended](bool settled) {
            *ended = true;
            settled ? go() : stayed();
        });
    } catch (...) {
        // When the callback already ran `go` or `stay`, running `stay` again would act twice.
        if (!*ended)
            stayed();
        throw;
    }
}

QString HeldChanges::question(Before before)
{
    QString what;
    switch (before) {
    case Before::Closing:
        // Closing has a text of its own. The other cases fill %1 with the action's name, and \r
        // breaks the lines.
        return QStringLiteral("商品资料的修改还没有保存。\r保存：保存修改并关闭\r放弃：不保存，关闭商品资料\r取消：回到商品资料");
    case Before::Searching: what = QStringLiteral("查找"); break;
    case Before::Importing: what = QStringLiteral("导入商品"); break;
    }
    return QStringLiteral("商品资料的修改还没有保存。\r保存：保存修改后%1\r放弃：不保存，%1\r取消：不%1，回到商品资料").arg(what);
}
