#include "errorreport.h"

#include "engineerror.h"
#include "prompts.h"

#include <exception>

QString applicationTitle()
{
    return QStringLiteral("Tavrin医药标价签条码打印软件V2.0");
}

QString supportContacts()
{
    return QStringLiteral("技术支持：400-000-0000");
}

QString errorReportText(const QString &error)
{
    // A text that ends a sentence already, as most of the program's Chinese texts do, keeps
    // its own end.
    static const QString sentenceEnds = QStringLiteral("。！？…．?");
    if (!error.isEmpty() && error.back() > QLatin1Char('.') && !sentenceEnds.contains(error.back()))
        return error + QLatin1Char('.');
    return error;
}

void reportError(const QString &error)
{
    Prompts::current().message(applicationTitle(), errorReportText(error), Prompts::Icon::Error);
}

void guard(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (...) {
        reportCaughtError();
    }
}

namespace {

// The text of the exception being handled.
QString errorText()
{
    try {
        throw;
    } catch (const ProgramError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("程序内部错误");
    }
}

} // namespace

void reportCaughtError()
{
    reportError(errorText());
}

QString caughtErrorText()
{
    return errorReportText(errorText());
}
