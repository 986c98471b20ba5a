/* A GTK+ 2 module that ends the process right after the first paint of a text view that
 * holds text, so that a benchmark can time "from start until the text is on the screen"
 * the same way for any GTK+ 2 program: load it through GTK_MODULES. */
#include <gtk/gtk.h>
#include <unistd.h>

static gboolean leave(gpointer data) {
  (void)data;
  _exit(0);
  return G_SOURCE_REMOVE;
}

static gboolean on_expose(GSignalInvocationHint* hint, guint count, const GValue* params,
                          gpointer data) {
  (void)hint;
  (void)count;
  (void)data;
  GObject* object = g_value_get_object(&params[0]);
  if (!GTK_IS_TEXT_VIEW(object)) return TRUE;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(object));
  if (gtk_text_buffer_get_char_count(buffer) == 0) return TRUE;
  /* This expose is still on its way to the view's own handler: leave once it is drawn,
   * ahead of the view's background layout. */
  g_idle_add_full(G_PRIORITY_HIGH, leave, NULL, NULL);
  return FALSE;
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv) {
  (void)argc;
  (void)argv;
  g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("expose-event", GTK_TYPE_WIDGET), 0, on_expose,
                             NULL, NULL);
}
