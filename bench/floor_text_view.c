/* The least a GTK+ 2 program does to show a text file: read it whole and put it into a
 * wrapped, read-only text view in a scrolled frame, in a window of bundleview's size. */
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  gchar* text = NULL;
  gsize length = 0;
  if (!g_file_get_contents(argv[1], &text, &length, NULL)) return 1;

  GdkScreen* screen = gdk_screen_get_default();
  GdkRectangle monitor;
  gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_point(screen, 0, 0),
                                  &monitor);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, monitor.height - 300);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "delete-event", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* frame = gtk_scrolled_window_new(NULL, NULL);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(frame), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(frame), GTK_SHADOW_ETCHED_IN);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_CHAR);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text, (gint)length);
  g_free(text);
  gtk_container_add(GTK_CONTAINER(frame), view);
  gtk_container_add(GTK_CONTAINER(window), frame);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
