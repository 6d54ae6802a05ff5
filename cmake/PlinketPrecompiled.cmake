# Precompiled headers: the Qt and standard headers that nearly every file of a library includes are
# parsed once per library instead of once per file. Each level adds to the one below it, so a
# library's set is what its own files may include.
set(PLINKET_PCH_CORE
  <algorithm> <array> <chrono> <cmath> <cstdint> <functional> <map> <memory> <optional> <variant> <vector>
  <QByteArray> <QDebug> <QHash> <QList> <QLoggingCategory> <QObject> <QPointer> <QSet> <QString>
  <QStringList> <QTimer> <QUrl> <QUuid> <QVariant>
  <nlohmann/json.hpp> <qcoro/qcorotask.h>)
set(PLINKET_PCH_GUI ${PLINKET_PCH_CORE}
  <QColor> <QFont> <QImage> <QPainter> <QPainterPath> <QPointF> <QRectF> <QSizeF> <QTransform>)
set(PLINKET_PCH_WIDGETS ${PLINKET_PCH_GUI}
  <QGraphicsObject> <QGraphicsScene> <QVariantAnimation> <QWidget>)

# plinket_precompile(<target> <level>): gives a target the headers of a level (CORE, GUI, WIDGETS).
function(plinket_precompile target level)
  if(PLINKET_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${PLINKET_PCH_${level}})
  endif()
endfunction()
