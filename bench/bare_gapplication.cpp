// Reference for the hand-over benchmark: the smallest GApplication whose later launches hand their
// command line to the running instance over the session bus, which answers at once.
#include <gio/gio.h>

int main(int argc, char** argv) {
  GApplication* app =
      g_application_new("app.quorl.bench.reference", G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(app, "command-line",
                   G_CALLBACK(+[](GApplication* app, GApplicationCommandLine*, gpointer) {
                     static bool held = false;
                     if (!held) g_application_hold(app);  // the first instance stays up
                     held = true;
                     return 0;
                   }),
                   nullptr);
  const int status = g_application_run(app, argc, argv);
  g_object_unref(app);
  return status;
}
