// Placeholder until the command-line program is built.
int main() { return 64; }
