// The generated protocol headers are included by Qt code throughout the
// bridge. This file includes Qt first, then every generated header, so a
// name clash between Qt's macros and the schema's package-level enum values
// (OK, ERROR, TEXT, ...) or generated members fails the build here.

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QtCore>

#include "api.grpc.pb.h"
#include "api.pb.h"
#include "check.pb.h"
#include "common.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

Q_DECLARE_METATYPE(mirel::Event)

namespace {

// Stands for the client's way of handing a stream event to its owner.
class EventSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void deliver(const mirel::Event &event) { Q_EMIT eventReceived(event); }

Q_SIGNALS:
    void eventReceived(const mirel::Event &event);
};

TEST(ProtocolQtHeaders, PackageEnumValuesUsableNextToQt)
{
    const struct {
        const char *name;
        std::string printed;
    } rows[] = {
        {"OK", mirel::Result_Name(mirel::OK)},
        {"ERROR", mirel::Result_Name(mirel::ERROR)},
        {"CANCELED", mirel::Result_Name(mirel::CANCELED)},
        {"TEXT", mirel::InputType_Name(mirel::TEXT)},
        {"BINARY", mirel::InputType_Name(mirel::BINARY)},
        {"SHUTDOWN", mirel::ShutdownType_Name(mirel::SHUTDOWN)},
        {"UNDEFINED", mirel::ShutdownType_Name(mirel::UNDEFINED)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QString::fromStdString(row.printed), QLatin1String(row.name));
    }
}

TEST(ProtocolQtHeaders, EventCrossesQueuedConnection)
{
    int argc = 1;
    char name[] = "protocol_qt_headers_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    qRegisterMetaType<mirel::Event>();

    EventSource source;
    QString received;
    QObject::connect(
        &source, &EventSource::eventReceived, &app,
        [&received](const mirel::Event &event) {
            received = QString::fromStdString(event.body().type_url());
        },
        Qt::QueuedConnection);

    mirel::EvCustomerLang lang;
    lang.set_lang(QStringLiteral("ru").toStdString());
    mirel::Event event;
    event.mutable_body()->PackFrom(lang);
    source.deliver(event);

    EXPECT_TRUE(received.isEmpty()) << "a queued slot runs only from the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(received, QStringLiteral("type.googleapis.com/mirel.EvCustomerLang"));
}

} // namespace

#include "protocol_qt_headers_test.moc"
