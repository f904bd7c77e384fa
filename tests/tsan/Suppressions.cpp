// Qt is not built with ThreadSanitizer, so the locking of its event queue is invisible here. A call
// queued from a background thread (the settings file's finished write) is handed to the main thread
// through that queue; when the main thread finds it there without being woken, TSan sees the call's
// memory written on one thread and read or freed on the other with nothing between them. Only a
// race with one side inside the queuing itself is left out: the functor template that allocates the
// call object, and Qt's function that posts it. A race on the app's own data is still reported.
extern "C" const char *__tsan_default_suppressions() {
    return "race:_ZN11QMetaObject12invokeMethodI\n"
           "race:QMetaObject::invokeMethodImpl\n";
}
