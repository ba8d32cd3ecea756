// The entry of a layer check: a program that holds every object of one library
// and links only the libraries it declares, so that a call to a layer above (or
// beside) it is an undefined reference. It is built, never run.
int main() { return 0; }
