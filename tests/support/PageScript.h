#pragma once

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
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
        qWarning("script did not answer");
    return result;
}

// The page's visible text.
inline QString pageText(QWebEngineView *view)
{
    return evaluate(view, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
}

} // namespace corvane::test
