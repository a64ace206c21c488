// The BIOS printer service (interrupt 17h) and the timer and speaker ports.
#include "platform/dos/interrupts.h"
#include "platform/dos/services.h"

namespace dos {

uint8_t BiosPrinterStatus(Machine& m, uint16_t port) {
    if (port > 2) return 0;
    return m.Ports().Status(port);
}

void Int17h(Registers& r) {
    if (r.AH() == 0x02) r.SetAH(BiosPrinterStatus(ActiveMachine(), r.DX));
}

void OutPort(uint16_t port, uint8_t value) { ActiveMachine().Speaker().Out(port, value); }

uint8_t InPort(uint16_t port) { return ActiveMachine().Speaker().In(port); }

}  // namespace dos
