/*
 * Gives a page's scripts one app object to talk to, by setting up a web channel and an injected
 * start script in the same script world.
 */
#include "widgets/support/PageChannel.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace plinket {

void installPageChannel(QWebEnginePage &page, const QString &objectName, QObject *object, const QString &scriptName,
                        const QString &bootstrap)
{
    auto *channel = new QWebChannel(&page);
    channel->registerObject(objectName, object);
    page.setWebChannel(channel, QWebEngineScript::MainWorld);

    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channelScript.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(scriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    // The channel's script comes first in the one source text, so what it defines is there when
    // the bootstrap after it runs.
    script.setSourceCode(QString::fromUtf8(channelScript.readAll()) + bootstrap);
    page.scripts().insert(script);
}

} // namespace plinket
