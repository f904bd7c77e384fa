// The file of the targets that own the app libraries' shared precompiled headers.
