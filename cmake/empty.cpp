// Placeholder so an empty folder still builds a library.
