/* An empty program. Built twice: once linked to libquarn and once not, so that the start-up
 * benchmark can tell what loading the library costs a host. */
int main(void) { return 0; }
