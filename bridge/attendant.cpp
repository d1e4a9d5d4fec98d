// The attendant-level front-end events: login, menus, commands and access
// tests, modes, customer language, training mode, printing and shutdown,
// and the outcome of add-item and command actions (itemEventHandler). Owns
// lastMode and formActions (written by evMode).
#include "dravomirel.h"

#include "dravoshiftdurationchecker.h"

#include <actionfactory.h>
#include <actionqueuecontroller.h>
#include <basicexception.h>
#include <contextmanager.h>
#include <credentials.h>
#include <dialog.h>
#include <dictionariesdao.h>
#include <mockfactory.h>
#include <positionlogic.h>
#include <pythondiscountsystem.h>
#include <services.h>
#include <session.h>
#include <singleton.h>
#include <textprinter.h>
#include <user.h>

#include "misc.pb.h"

namespace {

// The core's context of its menus.
const EContext::Code kMenuContext = EContext::Code(4);

// The argument that names the command, either as an action number or as an action name.
const QString kCommand = QStringLiteral("command");

// EvMode events of the process. Two steps of EvMode show a dialog (the
// restored receipt's message, the shift watch's warning) whose call waits in
// a nested loop; a newer EvMode handled there stands whole, and the older one
// does nothing more once its dialog returns.
struct ModeEvents
{
    quint64 started = 0; // EvMode events begun
    int running = 0;     // begun and not yet left
    int inEffect = 0;    // the mode of the newest EvMode that took its context step
};
// Shared by every evMode call in the process.
ModeEvents g_modeEvents;

// Copies the event's name and value pairs into a map of strings; for a repeated name the last
// value wins, since insert replaces.
QVariantMap argumentMap(const google::protobuf::RepeatedPtrField<mirel::Arg> &args)
{
    QVariantMap map;
    for (const mirel::Arg &arg : args)
        map.insert(QString::fromStdString(arg.name()), QString::fromStdString(arg.value()));
    return map;
}

// The core's interface language follows the customer's; the action is
// posted, nobody waits for it.
void postLanguage(const std::string &lang)
{
    control::Action action(63);
    action.appendArgument(QString::fromStdString(lang), QStringLiteral("name"));
    Singleton<ActionQueueController>::getInstance()->addAction(action, true);
}

// The modes of a sale: going from MENU to one of them leaves the menu context.
bool isSaleMode(int mode)
{
    switch (mode) {
    case mirel::EvMode::WELCOME:
    case mirel::EvMode::FORMING:
    case mirel::EvMode::PAYMENT:
    case mirel::EvMode::CLOSED:
    case mirel::EvMode::EDIT:
    case mirel::EvMode::RETURN_PAYMENT:
        return true;
    default:
        return false;
    }
}

// The modes from which entering MENU enters the menu context.
bool isMenuReturnMode(int mode)
{
    return isSaleMode(mode) || mode == mirel::EvMode::RETURN_SELECT;
}

QString invalidCommandText(const QString &name)
{
    return QStringLiteral("Затребована некорректная команда \"%1\"").arg(name);
}

// Uses a "не найдено" reason when the exception carries none; the text is rendered in Russian for
// both the log and the answer.
QString unknownCommandText(int number, const control::ActionNotFoundException &e)
{
    const tr::Tr reason = e.tr().isEmpty() ? tr::Tr(QStringLiteral("undefined"), QStringLiteral("не найдено")) : e.tr();
    return tr::Tr(QStringLiteral("undefined"), QStringLiteral("Действие с id \"%1\" %2")).arg(number).arg(reason).ru();
}

} // namespace

// Answers an EvAuth with authResult, starting from false. While the temporary handler is in place,
// event codes 2 and 5 whose notFound is false supply the error text. LOGIN logs in through the
// manager and also sends the session's cashier name. Any other type only checks the credentials
// and reports whether a valid user came back.
void DravoMirel::evAuth(const mirel::Event &event)
{
    mirel::EvAuth auth;
    event.body().UnpackTo(&auth);
    mirel::AuthResultRequest request;
    request.set_result(false);

    // The handler stays in place only while the returned Finally lives, that is, until this method
    // returns.
    const Finally handler = setEventHandler([&request](const Event &e) {
        if (e.getEventCode() != 2 && e.getEventCode() != 5)
            return false;
        if (!e.value(QStringLiteral("notFound")).toBool())
            request.set_error(e.value(QStringLiteral("message")).value<tr::Tr>().ui().toStdString());
        return true;
    });

    AuthenticationManager *manager = Singleton<AuthenticationManager>::getInstance();
    const Credentials credentials(QString::fromStdString(auth.input()));
    if (auth.type() == mirel::EvAuth::LOGIN) {
        request.set_result(manager->login(credentials));
        request.set_cashiername(Singleton<Session>::getInstance()->getCashierName().toStdString());
    } else {
        const QSharedPointer<User> user = manager->checkCredentials(credentials, true);
        request.set_result(user && user->isValid());
    }
    api->authResult(request);
}

// Maps each menu item to a front-end command. Commands that start with DRAVO_ go out with the
// prefix cut and all their arguments. COMMAND_MENU becomes MENU_SUBMENU with the first argument's
// value as id. Anything else becomes CORE_CLIENTACTION with the item's code as the command
// argument, so code 42 gives command=42.
void DravoMirel::evGetMenu(const mirel::Event &event)
{
    mirel::EvGetMenu menuEvent;
    event.body().UnpackTo(&menuEvent);
    const Menu menu = Singleton<DictionariesDao>::getInstance()->getMenu(menuEvent.id());

    mirel::GetMenuResultRequest request;
    for (const MenuItem &item : menu.items) {
        mirel::GetMenuResultRequest::Item *out = request.add_items();
        out->set_text(item.text.toStdString());
        if (item.command.startsWith(QLatin1String("DRAVO_"))) {
            // mid(6) drops the six characters of "DRAVO_".
            out->set_command(item.command.mid(6).toStdString());
            for (const auto &[name, value] : item.arguments) {
                mirel::Arg *arg = out->add_args();
                arg->set_name(name.toStdString());
                arg->set_value(value.toString().toStdString());
            }
        } else if (item.command == QLatin1String("COMMAND_MENU")) {
            out->set_command("MENU_SUBMENU");
            // Without arguments the item still goes out as MENU_SUBMENU, but without an id.
            if (item.arguments.isEmpty()) {
                logger->error(QStringLiteral("Не задан id для действия перехода в меню"));
            } else {
                mirel::Arg *arg = out->add_args();
                arg->set_name("id");
                arg->set_value(item.arguments.first().second.toString().toStdString());
            }
        } else {
            out->set_command("CORE_CLIENTACTION");
            mirel::Arg *arg = out->add_args();
            arg->set_name(kCommand.toStdString());
            arg->set_value(QString::asprintf("%d", item.code).toStdString());
        }
    }
    api->getMenuResult(request);
}

// Runs the action named in an EvAction and answers with actionResult. A nonzero numeric command is
// created by number; otherwise the action is created by name and the remaining arguments are
// appended. The answer defaults to OK for the customer and, once the action has run, takes
// whatever itemEventHandler gathered from the core's events.
void DravoMirel::evAction(const mirel::Event &event)
{
    mirel::EvAction actionEvent;
    event.body().UnpackTo(&actionEvent);
    mirel::ActionResultRequest request;
    request.set_result(mirel::OK);
    request.set_forcustomer(true);
    EvResult outcome;
    outcome.result = mirel::OK;
    outcome.forCustomer = true;
    QVariantMap args = argumentMap(actionEvent.args());

    // A failure after the core has shown its own error message is not
    // reported a second time.
    bool messageShown = false;
    // An event 77 with a nonzero type sets messageShown, and the event still goes on to
    // itemEventHandler.
    const Finally handler = setEventHandler([this, &outcome, &messageShown](const Event &e) {
        if (e.getEventCode() == 77 && e.value(QStringLiteral("type")).toInt() != 0)
            messageShown = true;
        return itemEventHandler(e, outcome);
    });

    control::ActionFactory *factory = Singleton<control::ActionFactory>::getInstance();
    ActionQueueController *queue = Singleton<ActionQueueController>::getInstance();
    try {
        bool ran = false;
        // toInt gives 0 for a name such as "PAYMENT", which sends it to the name branch.
        const int number = args.value(kCommand).toInt();
        if (number != 0) {
            try {
                control::Action action = factory->createAction(number);
                action.setStopOuterActionOnFail(true);
                queue->exec(action);
                ran = true;
            } catch (const control::ActionNotFoundException &e) {
                const QString text = unknownCommandText(number, e);
                logger->error(text);
                request.set_result(mirel::ERROR);
                request.set_error(text.toStdString());
            }
        } else {
            const QString name = args.value(kCommand).toString();
            control::Action action = factory->createAction(name);
            if (!action.isValid()) {
                const QString text = invalidCommandText(name);
                logger->error(text);
                request.set_result(mirel::ERROR);
                request.set_error(text.toStdString());
            } else {
                action.setStopOuterActionOnFail(true);
                // The command argument is removed so that only the action's own arguments are
                // appended.
                args.remove(kCommand);
                action.appendArguments(args);
                queue->exec(action);
                ran = true;
            }
        }
        // The outcome comes from the core's events, not from the run's flag.
        if (ran)
            outcome.copyTo(request);
    } catch (const InactivityTimeout &) {
        logger->info(QStringLiteral("Выполнение действия отменено"));
        request.set_result(mirel::CANCELED);
    } catch (const ActionFail &e) {
        if (messageShown) {
            logger->info(QStringLiteral("Ошибка при выполнении действия"));
            request.set_result(mirel::CANCELED);
        } else if (outcome.result == mirel::ERROR) {
            outcome.copyTo(request);
        } else {
            const QString text = tr::Tr(QStringLiteral("undefined"), QStringLiteral("Не удалось выполнить действие \"%1\" (%2)"))
                                     .arg(e.actionName())
                                     .arg(e.tr())
                                     .ru();
            logger->error(text);
            request.set_result(mirel::ERROR);
            request.set_error(text.toStdString());
        }
    }
    api->actionResult(request);
}

// Answers whether an action may run. CORE_CLIENTACTION resolves the action by number or by name,
// as evAction does; any other command becomes an action named DRAVO_ plus the command, with all
// arguments. Without a password, the answer says whether the action is allowed without one and
// asks for a password. With a password, the user it identifies must hold the right for the current
// document's type.
void DravoMirel::evAccessTest(const mirel::Event &event)
{
    mirel::EvAccessTest test;
    event.body().UnpackTo(&test);
    mirel::AccessTestResultRequest request;
    request.set_result(mirel::AccessTestResultRequest::OK);
    request.set_action(mirel::AccessTestResultRequest::NONE);
    QVariantMap args = argumentMap(test.args());

    // refuse sends the answer itself, so each caller returns right after it.
    const auto refuse = [this, &request](const QString &text) {
        logger->error(text);
        request.set_result(mirel::AccessTestResultRequest::ERROR);
        request.set_error(text.toStdString());
        api->accessTestResult(request);
    };

    control::Action action;
    const QString command = QString::fromStdString(test.command());
    if (command != QLatin1String("CORE_CLIENTACTION")) {
        action.setActionName(QStringLiteral("DRAVO_%1").arg(command));
        action.appendArguments(args);
    } else if (const int number = args.value(kCommand).toInt(); number != 0) {
        try {
            action = Singleton<control::ActionFactory>::getInstance()->createAction(number);
        } catch (const control::ActionNotFoundException &e) {
            refuse(unknownCommandText(number, e));
            return;
        }
    } else {
        const QString name = args.value(kCommand).toString();
        action = Singleton<control::ActionFactory>::getInstance()->createAction(name);
        if (!action.isValid()) {
            refuse(invalidCommandText(name));
            return;
        }
        args.remove(kCommand);
        action.appendArguments(args);
    }

    AuthenticationManager *manager = Singleton<AuthenticationManager>::getInstance();
    if (test.password().empty()) {
        request.set_result(manager->isAllowedWithoutPassword(action) ? mirel::AccessTestResultRequest::OK
                                                                     : mirel::AccessTestResultRequest::FORBIDDEN);
        request.set_action(mirel::AccessTestResultRequest::PASSWORD);
        api->accessTestResult(request);
        return;
    }

    {
        // While the password is checked, an event 5 whose notFound is false turns the answer into
        // ERROR with the event's message.
        const Finally handler = setEventHandler([this, &request](const Event &e) {
            if (e.getEventCode() != 5 || e.value(QStringLiteral("notFound")).toBool())
                return false;
            request.set_result(mirel::AccessTestResultRequest::ERROR);
            request.set_error(trd(e.value(QStringLiteral("message")), true).toStdString());
            return true;
        });
        const QSharedPointer<User> user =
            manager->checkCredentials(Credentials(QString::fromStdString(test.password())), true);
        if (user && user->isValid()) {
            const int documentType = Singleton<Session>::getInstance()->getDocument()->getType();
            request.set_result(user->hasRight(action, documentType) ? mirel::AccessTestResultRequest::OK
                                                                     : mirel::AccessTestResultRequest::FORBIDDEN);
        } else if (request.result() == mirel::AccessTestResultRequest::OK) {
            request.set_result(mirel::AccessTestResultRequest::ERROR);
            request.set_error(QStringLiteral("Неверный пароль").toStdString());
        }
    }
    api->accessTestResult(request);
}

// Applies a mode change: enters or leaves the core's menu context, completes restoring when
// leaving the menu, and sets the language on WELCOME. It also switches the shift watch and builds
// the mode's form actions on the mode's first visit. completeRestoring and watch may run nested
// EvMode handlers in their dialogs, so overtaken() after each one stops this event if a newer one
// began meanwhile.
void DravoMirel::evMode(const mirel::Event &event)
{
    mirel::EvMode modeEvent;
    event.body().UnpackTo(&modeEvent);
    const mirel::EvMode::Mode mode = modeEvent.mode();
    // Inside an older EvMode's dialog, the mode in effect is the one whose
    // context step was taken last, not lastMode, which the older one has not
    // stored yet: the menu context then ends as if this mode came alone.
    const int previous = g_modeEvents.running > 0 ? g_modeEvents.inEffect : lastMode;
    // Each later EvMode raises started, so a mismatch after a dialog means that a newer one has
    // run.
    const quint64 serial = ++g_modeEvents.started;
    ++g_modeEvents.running;
    // Decremented on every exit, including the early returns.
    const Finally left([] { --g_modeEvents.running; });
    const auto overtaken = [this, serial, mode] {
        if (serial == g_modeEvents.started)
            return false;
        logger->info(QStringLiteral("Режим %1 сменён другим во время диалога")
                         .arg(QString::fromStdString(mirel::EvMode::Mode_Name(mode))));
        return true;
    };

    // MENU then FORMING leaves the menu context, RETURN_PAYMENT leaves it from any mode, and
    // WELCOME then MENU enters it. pushMenu and popMenu do nothing when the context is already as
    // wanted.
    const bool leavesMenu =
        (previous == mirel::EvMode::MENU && isSaleMode(mode)) || mode == mirel::EvMode::RETURN_PAYMENT;
    if (leavesMenu)
        popMenu();
    else if (mode == mirel::EvMode::MENU && isMenuReturnMode(previous))
        pushMenu();
    // Set before the dialogs, so that a nested EvMode takes this mode as its previous one.
    g_modeEvents.inEffect = mode;
    if (leavesMenu) {
        completeRestoring();
        if (overtaken())
            return;
    }

    if (mode == mirel::EvMode::WELCOME)
        postLanguage(modeEvent.lang());

    // watch may show the shift warning dialog, hence the second overtaken check.
    shiftChecker->watch(mode == mirel::EvMode::WELCOME || mode == mirel::EvMode::CASH_MANAGER);
    if (overtaken())
        return;

    bool forced = false;
    // A mode's actions are read from the event only when the mode has no entry yet, which also
    // makes forced true for updateActions. Items without a command are skipped.
    if (!formActions.contains(mode)) {
        forced = true;
        control::ActionFactory *factory = Singleton<control::ActionFactory>::getInstance();
        for (const mirel::EvMode::Action &item : modeEvent.actions()) {
            QVariantMap args = argumentMap(item.args());
            const QString name = args.value(kCommand).toString();
            if (name.isEmpty())
                continue;
            args.remove(kCommand);
            control::Action action = factory->createAction(name);
            action.appendArguments(args);
            formActions.insert(mode, FormAction{QString::fromStdString(item.id()), action, false});
        }
    }

    // Stored only after the dialogs; this is why previous reads inEffect while another EvMode is
    // running.
    lastMode = mode;
    updateActions(forced);

    // Only a change from MENU to WELCOME turns the discount system off.
    if (previous == mirel::EvMode::MENU && mode == mirel::EvMode::WELCOME)
        Singleton<PythonDiscountSystem>::getInstance()->setEnabled(false);
}

// Enters the menu context only when it is not active, so repeated MENU modes do not stack it.
void DravoMirel::pushMenu()
{
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    if (!contexts->isActive(kMenuContext))
        contexts->changeContext(kMenuContext, true);
}

// Leaves the current context only if the menu context is active, and returns whether it did.
bool DravoMirel::popMenu()
{
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    if (!contexts->isActive(kMenuContext))
        return false;
    contexts->leaveContext();
    return true;
}

void DravoMirel::evCustomerLang(const mirel::Event &event)
{
    mirel::EvCustomerLang lang;
    event.body().UnpackTo(&lang);
    postLanguage(lang.lang());
}

void DravoMirel::evCustomerMode(const mirel::Event &event)
{
    mirel::EvCustomerMode customerMode;
    event.body().UnpackTo(&customerMode);
    postLanguage(customerMode.lang());
    // A customer is never asked for a price typed by hand.
    PositionLogic::setManualSetPriceOnAdd(!customerMode.enabled());
}

void DravoMirel::evTrainingMode(const mirel::Event &event)
{
    mirel::EvTrainingMode training;
    event.body().UnpackTo(&training);
    // Only the result of exec decides between OK and ERROR.
    const bool ok = Singleton<ActionQueueController>::getInstance()->exec(control::Action(training.enable() ? 54 : 56));
    mirel::TrainingModeResultRequest request;
    request.set_result(ok ? mirel::OK : mirel::ERROR);
    api->trainingModeResult(request);
}

void DravoMirel::evPrint(const mirel::Event &event)
{
    mirel::EvPrint print;
    event.body().UnpackTo(&print);
    // The template name is the enum value's name without underscores, in lower case, so a name
    // like A_B gives "ab"; an unknown number gives an empty name.
    const google::protobuf::EnumValueDescriptor *value =
        mirel::EvPrint::TemplateType_descriptor()->FindValueByNumber(print.templatetype());
    const QString name = value ? QString::fromStdString(value->name()).remove(QLatin1Char('_')).toLower() : QString();
    const QVariantMap args = argumentMap(print.args());

    const QSharedPointer<TextPrinter> printer = MockFactory<TextPrinter>::creator();
    mirel::PrintResultRequest request;
    try {
        // A false result from printTemplate answers CANCELED, not ERROR.
        request.set_result(printer->printTemplate(name, QStringList(), args, -1, 1) ? mirel::OK : mirel::CANCELED);
    } catch (const InactivityTimeout &) {
        logger->info(QStringLiteral("Печать документа отменена"));
        request.set_result(mirel::CANCELED);
    }
    api->printResult(request);
}

// Maps the core's shutdown event codes to the front-end's type; an unlisted code is sent as
// RESTART.
void DravoMirel::shutdown(EActivityListener::Event code)
{
    static const QMap<int, mirel::ShutdownType> types = {
        {91, mirel::SHUTDOWN},
        {141, mirel::REBOOT},
        {140, mirel::RESTART},
        {92, mirel::UNDEFINED},
    };
    mirel::ShutdownRequest request;
    request.set_type(types.value(int(code), mirel::RESTART));
    api->shutdown(request);
}

// Shuts down the core's contexts, confirms to the front-end, then stops reading events, in that
// order.
void DravoMirel::evShutdown(const mirel::Event &)
{
    Singleton<ContextManager>::getInstance()->shutdown(0);
    api->shutdownComplete();
    api->stopEvents();
}

// Selects the position just added in the current document and asks for the scan discount of its
// goods. A missing position, document index or goods card is logged and ends the step without
// failing the action.
void DravoMirel::selectAddedPosition(const QSharedPointer<TGoodsItem> &position)
{
    if (!position) {
        logger->warn(QStringLiteral("itemEventHandler: событие добавления позиции без позиции"));
        return;
    }
    const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument();
    // -1 means the document has no position with that number.
    const int index = document->getPositionIndex(position->getPosnum());
    if (index == -1) {
        logger->warn(QStringLiteral("itemEventHandler: добавленной позиции %1 нет в документе").arg(position->getPosnum()));
        return;
    }
    document->selectPosition(Position(Position::Goods, index));
    const QSharedPointer<Tmc> goods = position->getTmc();
    if (!goods) {
        logger->warn(QStringLiteral("itemEventHandler: у позиции %1 нет карточки товара").arg(position->getPosnum()));
        return;
    }
    requestScanDiscount(*goods);
}

// Turns core events seen during an add-item or command action into the answer. It returns true for
// each code it consumes and false for all others, and a later event overwrites what an earlier one
// set.
bool DravoMirel::itemEventHandler(const Event &event, EvResult &result)
{
    const auto text = [&event] { return event.value(QStringLiteral("text")).value<tr::Tr>(); };
    switch (event.getEventCode()) {
    case 18:
        selectAddedPosition(event.value(QStringLiteral("position")).value<QSharedPointer<TGoodsItem>>());
        return true;
    case 19:
        result.result = mirel::ERROR;
        result.error = "addItemProductNotFound";
        result.forCustomer = true;
        return true;
    // For these codes the text goes out in the UI language when the event is meant for the
    // customer, and in Russian otherwise.
    case 24: case 49: case 54: case 55: case 56: case 59: case 60: case 63: case 64: case 66: case 123: case 195: {
        const bool customer = event.value(QStringLiteral("forCustomer")).toBool();
        result.result = mirel::ERROR;
        result.error = (customer ? text().ui() : text().ru()).toUtf8();
        result.forCustomer = customer;
        return true;
    }
    // Shows a pending error as a notice and resets the result to OK, so that the error is shown
    // there and not sent in the answer as well.
    case 47:
        if (result.result == mirel::ERROR) {
            MockFactory<Dialog>::creator()->showNotice(
                tr::Tr(QStringLiteral("undefined"), QString::fromUtf8(result.error)), result.forCustomer);
            result.result = mirel::OK;
            result.error.clear();
        }
        return true;
    case 50: case 53: case 121:
        result.result = mirel::ERROR;
        result.error = text().ui().toUtf8();
        result.forCustomer = true;
        return true;
    case 51: {
        const QString message = text().ui();
        result.result = mirel::ERROR;
        // An empty text falls back to the key addItemCardNotFound.
        result.error = message.isEmpty() ? QByteArray("addItemCardNotFound") : message.toUtf8();
        result.forCustomer = true;
        return true;
    }
    // forCustomer keeps whatever value it had before.
    case 52:
        result.result = mirel::ERROR;
        result.error = QStringLiteral("Карта заблокирована").toUtf8();
        return true;
    // CANCELED keeps any error text already set.
    case 205:
        result.result = mirel::CANCELED;
        return true;
    default:
        return false;
    }
}
