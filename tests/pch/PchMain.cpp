// The program that owns a shared precompiled header of the test or benchmark programs; it is never run.
int main() { return 0; }
