#include "platform/fmx/zefFmx.Platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>


namespace {

// The portal wraps the value in one or two variants depending on its version.
QVariant Unwrap(QVariant v) {
  for (int i = 0; i < 3 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
    v = v.value<QDBusVariant>().variant();
  return v;
}

}  // namespace

bool FmxSystemPrefersDark(int ATimeoutMs) {
  // A blocking call needs no event loop: the command line and tests without a display ask too.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "Read");
  call << QString("org.freedesktop.appearance") << QString("color-scheme");
  const QDBusMessage reply = bus.call(call, QDBus::Block, ATimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  const QVariant v = Unwrap(reply.arguments().first());
  bool ok = false;
  const uint scheme = v.toUInt(&ok);
  return ok && scheme == 1;
}
