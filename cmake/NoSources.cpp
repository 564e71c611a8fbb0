// Stands in while a product library has no source files of its own yet.
