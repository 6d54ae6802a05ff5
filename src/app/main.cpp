// The plinket program.

#include "app/shell/RunApplication.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace {

// The texts in the person's language when a translation for it lies beside the app's data; none is
// shipped, so the English source texts show.
void installTranslator()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/plinket/translations");
    if (translator->load(QLocale(), QStringLiteral("plinket"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

// Runs as the application object is made, before any window words anything.
Q_COREAPP_STARTUP_FUNCTION(installTranslator)

int main(int argc, char *argv[])
{
    return plinket::runApplication(argc, argv);
}
