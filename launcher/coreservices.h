#pragma once

class QCoreApplication;

/*
 * The launcher's set-up of the POS core around the bridge, in two halves so
 * that the bridge is built between them: prepareCoreServices() before the
 * bridge exists (its constructor relies on these services), registerContexts()
 * after the bridge has been initialised. Main thread only.
 */

// Turns the inactivity lock off and creates the core's services the bridge
// relies on: the document facade with its registration policy, the
// authentication switch, the action queue wired to the context manager, the
// context manager's quit wired to `app`, the "I18n" plug-in and the forbidden
// devices. Both connections are queued.
void prepareCoreServices(QCoreApplication *app);

// Registers the four POS contexts the bridge works in and their codes.
void registerContexts();
