#pragma once

#include <memory>

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace corvane::test {

// Runs a script in the application's world (the only one that runs when page script is off)
// and waits for its value; an invalid value when it did not answer in time.
inline QVariant evaluate(QWebEngineView *view, const QString &script, int timeoutMs = 30000)
{
    // Shared with the callback: an answer after the timeout must not write into a returned frame.
    struct Answer
    {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, timeoutMs))
        qWarning("script did not answer: %s", qPrintable(script));
    return answer->value;
}

// The page's visible text.
inline QString pageText(QWebEngineView *view)
{
    return evaluate(view, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

} // namespace corvane::test
