# a template with DOS line ends
!IFDEF DEBUG
CFLAGS = -g
  !else
CFLAGS = -O
!ENDIF
!IFDEF after the end
