var g_p$=[{id:1071,s:0,ourl:'9/corvane_demo/107/wenda.jpg',desc:'ÎÊ´ğ'}];
