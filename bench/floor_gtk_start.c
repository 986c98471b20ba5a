/* The least a GTK+ 2 program does: start the toolkit and leave. */
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  return 0;
}
